// The system properties sent with every usage event.
#pragma once

#include <string>

#include "ipc/command.hpp"

namespace sanelo::groups::aptabase {

// The analytics client's own name and version, as the service sees it.
inline constexpr const char* kClientVersion = "sanelo-analytics@1.0.0";

// {isDebug, osName, osVersion, locale, engineName, engineVersion, appVersion, sdkVersion}
ipc::Json systemProps(const std::string& appVersion);

// "sq_AL.UTF-8" -> "sq-AL"; "C" and "POSIX" -> "".
std::string localeTag(const std::string& posixLocale);

}  // namespace sanelo::groups::aptabase
