/*
 * Builds and queries the command access table. resolveAccessGrant walks each capability's
 * permissions and gives each permission that carries its own scope lists a fresh numeric id. It
 * then expands the permission through the compiled-in catalogue, recursing into included sets,
 * into per-command grants keyed "plugin:<group>|<command>" and per-group global scope lists.
 * checkCommand filters a command's grants by the caller's labels and origin, and a matching deny
 * entry takes precedence. effectiveScope merges the scope lists those grants name with the group's
 * global scope, and globMatches does all label and address matching.
 */
#include "config/access_grant.hpp"

#include <stdexcept>

namespace sanelo::config {
namespace {

// One permission or set that a command group defines: the commands it allows, the sets it
// includes, and what it puts into its group's global scope.
struct PermissionDefinition {
    // The name that capabilities use; findPermission looks it up by linear scan.
    std::string_view identifier;
    // The group becomes the middle of each command key and the key of the global scope map. For
    // example, group "sql" with command "load" gives "plugin:sql|load".
    std::string_view group;
    std::vector<std::string_view> commands;
    // Other catalogue identifiers, which are expanded recursively before this entry's own
    // commands.
    std::vector<std::string_view> includes;
    // Entries merged into the group's global scope whichever capability names the permission; they
    // do not go through a scope id.
    std::vector<ipc::Json> globalAllow;
};

// A scope entry is an object with one field, url or path, holding a pattern.
ipc::Json urlEntry(std::string_view pattern) { return ipc::Json{{"url", pattern}}; }
ipc::Json pathEntry(std::string_view pattern) { return ipc::Json{{"path", pattern}}; }

// The permissions and sets of the command groups that the program's capability names. Built
// once; the table resolved from it is what the bridge consults.
const std::vector<PermissionDefinition>& permissionCatalogue() {
    // A function-local static, so the catalogue is built once on first use, even if several
    // threads call first at the same time.
    static const std::vector<PermissionDefinition> catalogue = {
        {"core:default", "core", {},
         {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
          "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
          "core:tray:default"},
         {}},
        {"core:path:default", "path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
         {}, {}},
        {"core:event:default", "event", {"emit", "emit_to", "listen", "unlisten"}, {}, {}},
        {"core:window:default", "window",
         {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
          "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
          "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
          "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
          "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title"},
         {}, {}},
        {"core:webview:default", "webview",
         {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}, {}, {}},
        {"core:webview:allow-print", "webview", {"print"}, {}, {}},
        {"core:app:default", "app",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
          "supports_multiple_windows", "version"},
         {}, {}},
        {"core:image:default", "image", {"from_bytes", "from_path", "new", "rgba", "size"}, {}, {}},
        {"core:resources:default", "resources", {"close"}, {}, {}},
        {"core:menu:default", "menu",
         {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
          "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
          "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
          "set_text", "text"},
         {}, {}},
        {"core:tray:default", "tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
          "set_visible"},
         {}, {}},
        {"opener:default", "opener", {},
         {"opener:allow-open-url", "opener:allow-reveal-item-in-dir", "opener:allow-default-urls"}, {}},
        {"opener:allow-open-url", "opener", {"open_url"}, {}, {}},
        {"opener:allow-open-path", "opener", {"open_path"}, {}, {}},
        {"opener:allow-reveal-item-in-dir", "opener", {"reveal_item_in_dir"}, {}, {}},
        {"opener:allow-default-urls", "opener", {}, {},
         {urlEntry("mailto:*"), urlEntry("tel:*"), urlEntry("http://*"), urlEntry("https://*")}},
        {"fs:allow-write-file", "fs", {"write_file", "open", "write"}, {}, {}},
        {"fs:scope-temp-recursive", "fs", {}, {}, {pathEntry("$TEMP"), pathEntry("$TEMP/**")}},
        {"sql:default", "sql", {}, {"sql:allow-close", "sql:allow-load", "sql:allow-select"}, {}},
        {"sql:allow-load", "sql", {"load"}, {}, {}},
        {"sql:allow-execute", "sql", {"execute"}, {}, {}},
        {"sql:allow-select", "sql", {"select"}, {}, {}},
        {"sql:allow-close", "sql", {"close"}, {}, {}},
        {"updater:allow-check", "updater", {"check"}, {}, {}},
        {"updater:allow-download-and-install", "updater", {"download_and_install"}, {}, {}},
        {"process:allow-restart", "process", {"restart"}, {}, {}},
        {"aptabase:allow-track-event", "aptabase", {"track_event"}, {}, {}},
    };
    return catalogue;
}

// An identifier absent from the catalogue throws logic_error, which propagates out of
// resolveAccessGrant.
const PermissionDefinition& findPermission(std::string_view identifier) {
    for (const PermissionDefinition& definition : permissionCatalogue())
        if (definition.identifier == identifier) return definition;
    throw std::logic_error("unknown permission " + std::string(identifier));
}

// Adds the commands and global scope entries of one permission (and of the sets it
// includes) for one capability.
void grantPermission(AccessGrant& grant, const CapabilityDeclaration& capability, std::string_view identifier,
                     std::optional<std::uint64_t> scopeId, int depth) {
    // Depth counts nested includes, starting at 0 for the capability's own permission. Past 8
    // levels resolution throws, which also stops a set that includes itself from recursing
    // forever.
    if (depth > 8) throw std::logic_error("permission sets nest too deeply at " + std::string(identifier));
    const PermissionDefinition& definition = findPermission(identifier);
    // Included sets are granted first and inherit this call's scopeId, so a scoped set would pass
    // its scope id to every permission it includes.
    for (std::string_view included : definition.includes)
        grantPermission(grant, capability, included, scopeId, depth + 1);
    for (std::string_view command : definition.commands) {
        // Each command gets its own grant, carrying the capability's locality, window and web-view
        // labels, and this permission's scope id.
        CommandGrant entry;
        entry.local = capability.localOnly;
        entry.windows = capability.windows;
        entry.webviews = capability.webviews;
        entry.scopeId = scopeId;
        // Grants are appended, never replaced. A command reached through two permissions holds two
        // grants: open_url, for example, gets one through opener:default with no scope id and one
        // with the capability's url scope.
        grant.allowedCommands["plugin:" + std::string(definition.group) + "|" + std::string(command)].push_back(
            std::move(entry));
    }
    // Global entries accumulate per group, so a definition that is named twice appends its entries
    // twice.
    if (!definition.globalAllow.empty()) {
        ipc::ScopeLists& global = grant.globalScopes[std::string(definition.group)];
        global.allow.insert(global.allow.end(), definition.globalAllow.begin(), definition.globalAllow.end());
    }
}

bool anyMatches(const std::vector<std::string>& patterns, std::string_view label) {
    for (const std::string& pattern : patterns)
        if (globMatches(pattern, label)) return true;
    return false;
}

bool grantMatches(const CommandGrant& grant, std::string_view windowLabel, std::string_view webviewLabel,
                  const RequestOrigin& origin) {
    // A local grant accepts only local requests. A remote grant accepts only non-local requests
    // whose address matches its pattern.
    const bool contextMatches =
        grant.local ? origin.local : (!origin.local && globMatches(grant.remoteUrlPattern, origin.url));
    if (!contextMatches) return false;
    // Either label list may match. An empty list matches nothing, so a grant with neither windows
    // nor web-views never applies.
    return anyMatches(grant.webviews, webviewLabel) || anyMatches(grant.windows, windowLabel);
}

std::vector<CommandGrant> matchingGrants(const std::vector<CommandGrant>& entries, std::string_view windowLabel,
                                         std::string_view webviewLabel, const RequestOrigin& origin) {
    std::vector<CommandGrant> matching;
    for (const CommandGrant& entry : entries)
        if (grantMatches(entry, windowLabel, webviewLabel, origin)) matching.push_back(entry);
    return matching;
}

}  // namespace

bool globMatches(std::string_view pattern, std::string_view text) {
    // Iterative matcher with one backtrack point for the last "*".
    std::size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // Remembers the star's position and the text position, and first lets the star match
            // nothing.
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            // On a mismatch after a star, the star absorbs one more character and matching resumes
            // just after it. For "a*c" against "abbc", the star grows over both b's before "c"
            // matches. Only * and ? are special, so "**" behaves as "*".
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string notAllowedText(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

std::optional<std::vector<CommandGrant>> AccessGrant::checkCommand(std::string_view key, std::string_view windowLabel,
                                                                   std::string_view webviewLabel,
                                                                   const RequestOrigin& origin) const {
    // The channel fetch passes with no grants, before any table lookup.
    if (key == kChannelFetchCommand) return std::vector<CommandGrant>{};
    // While checkApplicationCommands is off, a key without the plugin: prefix passes with no
    // grants.
    if (!key.starts_with("plugin:") && !checkApplicationCommands) return std::vector<CommandGrant>{};

    // A deny applies only when one of its grants matches the same window, web-view and origin.
    // When it does, it overrides any allow.
    if (auto denied = deniedCommands.find(key); denied != deniedCommands.end())
        if (!matchingGrants(denied->second, windowLabel, webviewLabel, origin).empty()) return std::nullopt;

    auto allowed = allowedCommands.find(key);
    // A missing allow entry, or one whose grants match nothing, refuses. Any vector returned past
    // this point is therefore non-empty.
    if (allowed == allowedCommands.end()) return std::nullopt;
    std::vector<CommandGrant> matching = matchingGrants(allowed->second, windowLabel, webviewLabel, origin);
    if (matching.empty()) return std::nullopt;
    return matching;
}

ipc::ScopeLists AccessGrant::effectiveScope(const std::vector<CommandGrant>& grants, std::string_view group) const {
    ipc::ScopeLists scope;
    // Lists are concatenated in order and never deduplicated.
    auto append = [&scope](const ipc::ScopeLists& lists) {
        scope.allow.insert(scope.allow.end(), lists.allow.begin(), lists.allow.end());
        scope.deny.insert(scope.deny.end(), lists.deny.begin(), lists.deny.end());
    };
    for (const CommandGrant& grant : grants) {
        // Grants without a scope id add nothing, and an id absent from commandScopes is skipped.
        if (!grant.scopeId) continue;
        if (auto found = commandScopes.find(*grant.scopeId); found != commandScopes.end()) append(found->second);
    }
    // The group's global scope comes last, after the grants' own lists, and is added even when no
    // grant has a scope id.
    if (auto global = globalScopes.find(group); global != globalScopes.end()) append(global->second);
    return scope;
}

// Local-only and bound to the window labelled main, with no web-view labels, so its grants match
// by window label alone.
CapabilityDeclaration mainCapability() {
    auto withScope = [](std::string identifier, std::vector<ipc::Json> allow) {
        return PermissionEntry{std::move(identifier), ipc::ScopeLists{std::move(allow), {}}};
    };
    CapabilityDeclaration capability;
    capability.identifier = "main-capability";
    capability.description = "Main app capabilities";
    capability.localOnly = true;
    capability.windows = {"main"};
    // Only the two opener entries built with withScope carry their own lists. When this is the
    // first capability resolved, they receive scope ids 1 and 2.
    capability.permissions = {
        {"core:default", std::nullopt},
        {"core:webview:allow-print", std::nullopt},
        {"opener:default", std::nullopt},
        withScope("opener:allow-open-url", {urlEntry("file://**"), urlEntry("https://**"), urlEntry("http://**")}),
        withScope("opener:allow-open-path", {pathEntry("**")}),
        {"fs:allow-write-file", std::nullopt},
        {"fs:scope-temp-recursive", std::nullopt},
        {"sql:default", std::nullopt},
        {"sql:allow-load", std::nullopt},
        {"sql:allow-execute", std::nullopt},
        {"sql:allow-select", std::nullopt},
        {"sql:allow-close", std::nullopt},
        {"updater:allow-check", std::nullopt},
        {"updater:allow-download-and-install", std::nullopt},
        {"process:allow-restart", std::nullopt},
        {"aptabase:allow-track-event", std::nullopt},
    };
    return capability;
}

AccessGrant resolveAccessGrant(const std::vector<CapabilityDeclaration>& capabilities) {
    AccessGrant grant;
    // Ids are numbered across all capabilities of one call, starting at 1, so each id is unique
    // within the resulting table.
    std::uint64_t nextScopeId = 1;
    for (const CapabilityDeclaration& capability : capabilities) {
        for (const PermissionEntry& permission : capability.permissions) {
            std::optional<std::uint64_t> scopeId;
            // Only permissions with their own lists get an id, and their lists are stored in
            // commandScopes under it.
            if (permission.scope) {
                scopeId = nextScopeId++;
                grant.commandScopes.emplace(*scopeId, *permission.scope);
            }
            grantPermission(grant, capability, permission.identifier, scopeId, 0);
        }
    }
    return grant;
}

}  // namespace sanelo::config
