/*
 * Gathers the system properties sent with each usage event: the operating system's name and
 * version from os-release with uname as a fallback, the user's locale as a tag, whether this is a
 * debug build, the web engine, the application's version and the client's own version. Every call
 * reads the files and environment afresh.
 */
#include "groups/aptabase/system_props.hpp"

#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace sanelo::groups::aptabase {
namespace {

std::map<std::string, std::string> readOsRelease() {
    std::map<std::string, std::string> fields;
    // Only the first file that opens is read; the second is consulted only when the first cannot
    // be opened.
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        if (!in) continue;
        std::string line;
        while (std::getline(in, line)) {
            auto equals = line.find('=');
            // Lines without '=' and comment lines are skipped; a later duplicate key replaces an
            // earlier one.
            if (equals == std::string::npos || line.starts_with('#')) continue;
            std::string value = line.substr(equals + 1);
            // One pair of matching single or double quotes around the value is removed; anything
            // inside is kept as written, escapes included.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            fields[line.substr(0, equals)] = value;
        }
        break;
    }
    return fields;
}

std::string userLocale() {
    // LC_ALL overrides LC_MESSAGES, which overrides LANG; an empty value counts as unset, and with
    // none set the locale tag is empty.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return "";
}

}  // namespace

std::string localeTag(const std::string& posixLocale) {
    // Cuts the codeset and modifier: sq_AL.UTF-8@euro becomes sq_AL, then sq-AL below.
    std::string tag = posixLocale.substr(0, posixLocale.find_first_of(".@"));
    if (tag == "C" || tag == "POSIX") return "";
    for (char& c : tag)
        if (c == '_') c = '-';
    return tag;
}

ipc::Json systemProps(const std::string& appVersion) {
    auto os = readOsRelease();
    std::string osName = os.count("NAME") ? os["NAME"] : "";
    std::string osVersion = os.count("VERSION_ID") ? os["VERSION_ID"] : "";
    // uname fills only the missing part, so a NAME from os-release is kept even when its
    // VERSION_ID is absent.
    if (osName.empty() || osVersion.empty()) {
        utsname system{};
        if (uname(&system) == 0) {
            if (osName.empty()) osName = system.sysname;
            if (osVersion.empty()) osVersion = system.release;
        }
    }
#ifdef NDEBUG
    const bool debugBuild = false;
#else
    const bool debugBuild = true;
#endif
    return {{"isDebug", debugBuild},
            {"osName", osName},
            {"osVersion", osVersion},
            {"locale", localeTag(userLocale())},
            {"engineName", SANELO_WEB_ENGINE_NAME},
            {"engineVersion", SANELO_WEB_ENGINE_VERSION},
            {"appVersion", appVersion},
            {"sdkVersion", kClientVersion}};
}

}  // namespace sanelo::groups::aptabase
