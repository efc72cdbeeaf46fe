// The capability of the window `main` and the resolved table of allowed commands: which page
// may call which IPC command, and the scope lists handed to an allowed call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/command.hpp"

namespace sanelo::config {

// One permission named by a capability, with the scope lists the capability gives it.
struct PermissionEntry {
    std::string identifier;
    // Scope lists of the capability's own; they become a command scope of their commands.
    std::optional<ipc::ScopeLists> scope;
};

// One capability as declared in the configuration.
struct CapabilityDeclaration {
    std::string identifier;
    std::string description;
    // Local pages only (the shell's own); remote patterns would go beside it.
    bool localOnly = true;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    std::vector<PermissionEntry> permissions;
};

// Where a request comes from: a page the shell served itself, or any other address.
struct RequestOrigin {
    bool local = false;
    // The sending page's address (remote requests).
    std::string url;

    static RequestOrigin localPage() { return {true, {}}; }
    static RequestOrigin remotePage(std::string url) { return {false, std::move(url)}; }
};

// One way in which a command is allowed.
struct CommandGrant {
    bool local = true;
    // For a remote grant: the glob pattern the page's address must match.
    std::string remoteUrlPattern;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    std::optional<std::uint64_t> scopeId;

    bool operator==(const CommandGrant&) const = default;
};

// The key of the channel-fetch command, which the check never refuses.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__SHELL_CHANNEL__|fetch";

// The resolved access-control table.
// Thread contract: immutable after resolution; read from any thread without locking.
struct AccessGrant {
    std::map<std::string, std::vector<CommandGrant>, std::less<>> allowedCommands;
    std::map<std::string, std::vector<CommandGrant>, std::less<>> deniedCommands;
    std::map<std::uint64_t, ipc::ScopeLists> commandScopes;
    std::map<std::string, ipc::ScopeLists, std::less<>> globalScopes;
    // Off: a command without the "plugin:" prefix is never refused.
    bool checkApplicationCommands = false;

    // The grants that allow the request (possibly none, for the channel fetch and
    // application commands), or nullopt when the request is refused.
    std::optional<std::vector<CommandGrant>> checkCommand(std::string_view key, std::string_view windowLabel,
                                                          std::string_view webviewLabel,
                                                          const RequestOrigin& origin) const;
    // The allow and deny lists that `group` applies to a request allowed by `grants`: the
    // grants' command scopes, then the group's global scope.
    ipc::ScopeLists effectiveScope(const std::vector<CommandGrant>& grants, std::string_view group) const;
};

// The refusal text of a command that the table does not allow.
std::string notAllowedText(std::string_view key);

// Glob match of a window or web-view label (or a remote address): "*" any run, "?" one
// character; a pattern without wildcards matches only the identical text.
bool globMatches(std::string_view pattern, std::string_view text);

CapabilityDeclaration mainCapability();
// Resolves the capabilities against the command groups' permission catalogue. A permission
// that the catalogue does not define is a defect of the compiled-in configuration and throws.
AccessGrant resolveAccessGrant(const std::vector<CapabilityDeclaration>& capabilities);

}  // namespace sanelo::config
