// Which paths the file-system group may write: the request's allow and deny lists of
// {"path": glob} entries, with "$TEMP" standing for the temporary directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "groups/fs/glob.hpp"
#include "ipc/command.hpp"

namespace sanelo::groups::fs {

// A path the way the file system will take it: every component that exists resolved
// (symbolic links followed, also a final link whose target does not exist yet), the
// components after the first missing one as given. Relative paths start at the working
// directory.
// A link that the kernel's protection of shared folders would not follow (one in a sticky,
// world-writable folder such as /tmp, owned neither by this user nor by the folder's owner)
// is not followed here either: resolving by hand must not lift that protection.
struct ResolvedPath {
    std::vector<std::string> components;  // below the root
    // A link on the way was not followed, for the reason above.
    bool protectedLink = false;
    std::string text() const;
};

ResolvedPath resolvePath(std::string_view path);

// Thread contract: immutable after construction; share freely.
class PathScope {
public:
    // `tempDirectory` replaces "$TEMP"; its own glob characters stand for themselves.
    PathScope(const ipc::ScopeLists& lists, const std::filesystem::path& tempDirectory);

    // Refused when a deny pattern matches, allowed when an allow pattern matches.
    bool allows(const ResolvedPath& path) const;

private:
    // A pattern is kept as written and with its leading literal directory resolved, so that
    // resolved paths match it even when that directory is reached through a link.
    struct Pattern {
        glob::PathPattern asWritten;
        std::optional<glob::PathPattern> resolved;
        bool matches(const ResolvedPath& path) const;
    };
    static std::vector<Pattern> compile(const std::vector<ipc::Json>& entries, const std::string& temp);

    std::vector<Pattern> allow_;
    std::vector<Pattern> deny_;
};

}  // namespace sanelo::groups::fs
