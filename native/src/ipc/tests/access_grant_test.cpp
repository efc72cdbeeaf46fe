/*
 * Tests the access grant resolved from the program's main capability against expectations written
 * by hand. programGrant resolves it once and all tests share it; expectedKeys lists the granted
 * command keys group by group. The tests check the resolved tables and scopes, checkCommand's
 * decisions for local and remote origins and other window labels, how effectiveScope joins a
 * command scope with its group's global scope, the refusal text, label globbing, and that an
 * unknown permission throws.
 */
#include <gtest/gtest.h>

#include <set>

#include "config/access_grant.hpp"

namespace sanelo::config {
namespace {

const AccessGrant& programGrant() {
    // Resolved on first use and reused by every test; a throw here fails the first test that calls
    // it.
    static const AccessGrant grant = resolveAccessGrant({mainCapability()});
    return grant;
}

std::vector<std::string> keysOf(std::string_view group, std::initializer_list<std::string_view> commands) {
    std::vector<std::string> keys;
    // keysOf("fs", {"open"}) gives {"plugin:fs|open"}.
    for (std::string_view command : commands) keys.push_back("plugin:" + std::string(group) + "|" + std::string(command));
    return keys;
}

// Every key the program's capability grants, written out group by group.
std::set<std::string> expectedKeys() {
    std::vector<std::vector<std::string>> groups = {
        keysOf("app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
                       "supports_multiple_windows", "version"}),
        keysOf("aptabase", {"track_event"}),
        keysOf("event", {"emit", "emit_to", "listen", "unlisten"}),
        keysOf("fs", {"open", "write", "write_file"}),
        keysOf("image", {"from_bytes", "from_path", "new", "rgba", "size"}),
        keysOf("menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
                        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
                        "set_checked", "set_enabled", "set_icon", "set_text", "text"}),
        keysOf("opener", {"open_path", "open_url", "reveal_item_in_dir"}),
        keysOf("path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                        "resolve_directory"}),
        keysOf("process", {"restart"}),
        keysOf("resources", {"close"}),
        keysOf("sql", {"close", "execute", "load", "select"}),
        keysOf("tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
                        "set_title", "set_tooltip", "set_visible"}),
        keysOf("updater", {"check", "download_and_install"}),
        keysOf("webview", {"get_all_webviews", "internal_toggle_devtools", "print", "webview_position",
                           "webview_size"}),
        keysOf("window", {"activity_name", "available_monitors", "current_monitor", "cursor_position",
                          "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
                          "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
                          "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
                          "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                          "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"}),
    };
    // A set, so comparison ignores order and a key listed twice counts once.
    std::set<std::string> keys;
    for (const auto& group : groups) keys.insert(group.begin(), group.end());
    return keys;
}

ipc::ScopeLists allowOnly(std::initializer_list<std::pair<const char*, const char*>> entries) {
    ipc::ScopeLists lists;
    // Each pair becomes its own allow entry holding one key and pattern; deny stays empty.
    for (auto [key, pattern] : entries) lists.allow.push_back({{key, pattern}});
    return lists;
}

bool sameLists(const ipc::ScopeLists& a, const ipc::ScopeLists& b) { return a.allow == b.allow && a.deny == b.deny; }

TEST(AccessGrant, ResolvedTableHoldsExactlyTheGrantedKeysAndEntries) {
    const AccessGrant& grant = programGrant();
    std::set<std::string> keys;
    for (const auto& [key, entries] : grant.allowedCommands) keys.insert(key);
    EXPECT_EQ(keys, expectedKeys());
    // The count pins the listing too: 8 + 1 + 4 + 3 + 5 + 22 + 3 + 8 + 1 + 1 + 4 + 12 + 2 + 5 + 28
    // is 107.
    EXPECT_EQ(keys.size(), 107u);
    EXPECT_TRUE(grant.deniedCommands.empty());
    EXPECT_FALSE(grant.checkApplicationCommands);

    // The entry each key holds unless listed below; withScope copies it and changes only scopeId.
    const CommandGrant plain{true, "", {"main"}, {}, std::nullopt};
    auto withScope = [&](std::uint64_t id) {
        CommandGrant entry = plain;
        entry.scopeId = id;
        return entry;
    };
    // open_url keeps a plain entry next to its scoped one, and the three sql keys keep two
    // identical entries, so duplicate grants are expected to stay, not merge.
    const std::map<std::string, std::vector<CommandGrant>> special = {
        {"plugin:opener|open_url", {plain, withScope(1)}},
        {"plugin:opener|open_path", {withScope(2)}},
        {"plugin:sql|load", {plain, plain}},
        {"plugin:sql|select", {plain, plain}},
        {"plugin:sql|close", {plain, plain}},
    };
    for (const auto& [key, entries] : grant.allowedCommands) {
        SCOPED_TRACE(key);
        auto found = special.find(key);
        EXPECT_EQ(entries, found == special.end() ? std::vector<CommandGrant>{plain} : found->second);
    }

    // Ids 1 and 2 are the scopes that withScope refers to above.
    ASSERT_EQ(grant.commandScopes.size(), 2u);
    EXPECT_TRUE(sameLists(grant.commandScopes.at(1),
                          allowOnly({{"url", "file://**"}, {"url", "https://**"}, {"url", "http://**"}})));
    EXPECT_TRUE(sameLists(grant.commandScopes.at(2), allowOnly({{"path", "**"}})));
    ASSERT_EQ(grant.globalScopes.size(), 2u);
    // Global scopes are keyed by group name, not by command.
    EXPECT_TRUE(sameLists(grant.globalScopes.at("fs"), allowOnly({{"path", "$TEMP"}, {"path", "$TEMP/**"}})));
    EXPECT_TRUE(sameLists(grant.globalScopes.at("opener"), allowOnly({{"url", "mailto:*"}, {"url", "tel:*"},
                                                                      {"url", "http://*"}, {"url", "https://*"}})));
}

TEST(AccessGrant, CheckCommandDecisions) {
    const RequestOrigin local = RequestOrigin::localPage();
    const RequestOrigin foreign = RequestOrigin::remotePage("https://example.com/");
    struct Case {
        const char* key;
        const char* window;
        RequestOrigin origin;
        bool allowed;
    } cases[] = {
        {"plugin:sql|execute", "main", local, true},
        {"plugin:sql|execute", "main", foreign, false},
        {"plugin:sql|execute", "other", local, false},
        {"plugin:fs|read", "main", local, false},                      // granted group, command not granted
        {"plugin:SQL|execute", "main", local, false},                  // letter case matters
        {"plugin:sql|drop_everything", "main", local, false},
        {"plugin:__SHELL_CHANNEL__|fetch", "other", foreign, true},    // never refused
        {"greet", "other", foreign, true},                             // application commands are not checked
        {"plugin:tray|new", "main", local, true},                      // passes; dispatch finds no group
        {"plugin:updater|check", "main", local, true},
        {"plugin:updater|download_and_install", "main", local, true},
        {"plugin:process|restart", "main", local, true},
        {"plugin:aptabase|track_event", "main", local, true},
        {"plugin:webview|print", "main", local, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " from " + c.window + (c.origin.local ? " local" : " remote"));
        // Only whether a grant comes back is checked, not what it holds.
        auto grants = programGrant().checkCommand(c.key, c.window, c.window, c.origin);
        EXPECT_EQ(grants.has_value(), c.allowed);
    }
}

TEST(AccessGrant, EffectiveScopeOfEachScopedCommand) {
    const ipc::ScopeLists globalUrls =
        allowOnly({{"url", "mailto:*"}, {"url", "tel:*"}, {"url", "http://*"}, {"url", "https://*"}});
    // Appends the second lists' allow entries after the first's, so expectations put a command's
    // own entries before its group's global ones.
    auto then = [](ipc::ScopeLists first, const ipc::ScopeLists& second) {
        first.allow.insert(first.allow.end(), second.allow.begin(), second.allow.end());
        return first;
    };
    struct Case {
        const char* key;
        const char* group;
        ipc::ScopeLists expected;
    } cases[] = {
        {"plugin:opener|open_url", "opener",
         then(allowOnly({{"url", "file://**"}, {"url", "https://**"}, {"url", "http://**"}}), globalUrls)},
        {"plugin:opener|open_path", "opener", then(allowOnly({{"path", "**"}}), globalUrls)},
        {"plugin:fs|write_file", "fs", allowOnly({{"path", "$TEMP"}, {"path", "$TEMP/**"}})},
        {"plugin:fs|open", "fs", allowOnly({{"path", "$TEMP"}, {"path", "$TEMP/**"}})},
        {"plugin:fs|write", "fs", allowOnly({{"path", "$TEMP"}, {"path", "$TEMP/**"}})},
        {"plugin:sql|execute", "sql", {}},
        {"plugin:updater|check", "updater", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto grants = programGrant().checkCommand(c.key, "main", "main", RequestOrigin::localPage());
        // A refusal stops this case before effectiveScope is called with nothing.
        ASSERT_TRUE(grants);
        ipc::ScopeLists scope = programGrant().effectiveScope(*grants, c.group);
        EXPECT_EQ(scope.allow, c.expected.allow);
        EXPECT_TRUE(scope.deny.empty());
    }
}

TEST(AccessGrant, RefusalTextAndLabelPatterns) {
    // The refused key appears as the caller gave it, letter case included.
    EXPECT_EQ(notAllowedText("plugin:SQL|execute"), "Command plugin:SQL|execute not allowed by ACL");
    // Pattern first: '*' matches any run including an empty one, '?' exactly one character, and
    // case counts.
    EXPECT_TRUE(globMatches("main", "main"));
    EXPECT_FALSE(globMatches("main", "main2"));
    EXPECT_FALSE(globMatches("main", "Main"));
    EXPECT_TRUE(globMatches("main-*", "main-2"));
    EXPECT_TRUE(globMatches("*", ""));
    EXPECT_TRUE(globMatches("m?in", "main"));
    EXPECT_FALSE(globMatches("m?in", "min"));
}

TEST(AccessGrant, UnknownPermissionIsADefectOfTheConfiguration) {
    CapabilityDeclaration capability = mainCapability();
    capability.permissions.push_back({"sql:allow-drop", std::nullopt});
    // An unknown permission name is a logic_error at resolution time, not a refused command later.
    EXPECT_THROW(resolveAccessGrant({capability}), std::logic_error);
}

}  // namespace
}  // namespace sanelo::config
