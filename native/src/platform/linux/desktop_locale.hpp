#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sanelo::platform::linux_host {

// The desktop's locale for dates and numbers: the first of LC_ALL, LC_TIME and LANG that is
// set and not empty, as the C library would take it. `lookup` reads one environment variable.
std::string desktopLocale(const std::function<const char*(const char*)>& lookup);

// A POSIX locale name ("sq_AL.UTF-8", "de_DE@euro") as a web language tag ("sq-AL", "de-DE");
// none for "C", "POSIX" or a name that holds no language.
std::optional<std::string> webLanguageTag(std::string_view posixLocale);

}  // namespace sanelo::platform::linux_host
