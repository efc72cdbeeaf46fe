/*
 * Checks the locale lookup against fake environments, and the conversion from POSIX names to web
 * tags against a table of names and their expected tags.
 */
#include "platform/linux/desktop_locale.hpp"

#include <gtest/gtest.h>

#include <map>

namespace sanelo::platform::linux_host {
namespace {

TEST(DesktopLocale, TakesTheFirstOfLcAllLcTimeAndLangThatIsSet) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::string locale;
    };
    // The third case sets only LC_MESSAGES, which is never read, so LANG wins; the last sets
    // nothing and expects an empty string.
    const Case cases[] = {
        {{{"LC_ALL", "sq_AL.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "sq_AL.UTF-8"},
        {{{"LC_ALL", ""}, {"LC_TIME", "de_DE.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "de_DE.UTF-8"},
        {{{"LC_MESSAGES", "fr_FR.UTF-8"}, {"LANG", "en_US.UTF-8"}}, "en_US.UTF-8"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // A map stands in for the environment; a missing name answers null, as getenv does, so
        // both the unset case and the empty-value case are exercised.
        auto lookup = [&](const char* name) -> const char* {
            auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(desktopLocale(lookup), c.locale);
    }
}

TEST(DesktopLocale, PosixNamesBecomeWebLanguageTags) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"sq_AL.UTF-8", "sq-AL"},
        {"en_US.UTF-8", "en-US"},
        {"de_DE@euro", "de-DE"},
        {"sr_RS.UTF-8@latin", "sr-RS"},
        {"sq", "sq"},
        {"ast_ES.UTF-8", "ast-ES"},
        {"C", std::nullopt},
        {"C.UTF-8", std::nullopt},
        {"POSIX", std::nullopt},
        {"", std::nullopt},
        {".UTF-8", std::nullopt},
        {"x_Y", std::nullopt},
        {"../../etc", std::nullopt},
    };
    // Streaming the name labels a failing case in the test output.
    for (const auto& [posix, tag] : cases) EXPECT_EQ(webLanguageTag(posix), tag) << posix;
}

}  // namespace
}  // namespace sanelo::platform::linux_host
