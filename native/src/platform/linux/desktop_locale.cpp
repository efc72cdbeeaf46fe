/*
 * Picks the desktop's locale from the environment and turns a POSIX locale name into a web
 * language tag.
 */
#include "platform/linux/desktop_locale.hpp"

#include <algorithm>
#include <cctype>

namespace sanelo::platform::linux_host {

std::string desktopLocale(const std::function<const char*(const char*)>& lookup) {
    // An empty value counts as unset, so LC_ALL="" falls through to LC_TIME and then to LANG.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = lookup(name);
        if (value && *value) return value;
    }
    return {};
}

std::optional<std::string> webLanguageTag(std::string_view posixLocale) {
    // language[_territory][.codeset][@modifier]
    std::string_view name = posixLocale.substr(0, posixLocale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
    std::string_view language = name.substr(0, name.find('_'));
    auto isLetter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    // The language must be two or three letters, so "x_Y" gives none while "ast_ES" is kept.
    if (language.size() < 2 || language.size() > 3 || !std::all_of(language.begin(), language.end(), isLetter))
        return std::nullopt;
    std::string tag(language);
    std::transform(tag.begin(), tag.end(), tag.begin(), [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    if (auto underscore = name.find('_'); underscore != std::string_view::npos) {
        std::string_view territory = name.substr(underscore + 1);
        auto isAlnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
        // A territory holding any character that is not a letter or digit is dropped rather than
        // failing the whole tag: "de_D-E" gives "de".
        if (!territory.empty() && std::all_of(territory.begin(), territory.end(), isAlnum)) {
            tag += '-';
            for (char c : territory) tag += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return tag;
}

}  // namespace sanelo::platform::linux_host
