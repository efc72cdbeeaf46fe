// Writing a file for the page: the request's path header and options, and the checked write.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "groups/fs/path_scope.hpp"
#include "ipc/command.hpp"

namespace sanelo::groups::fs {

// The `options` header. How the flags combine when a caller gives several:
// - `createNew` makes a new file and fails when the path exists, whatever `create` says;
// - otherwise `create` (default true) makes the file when it is missing, and without it the
//   file must exist;
// - `append` writes after the current content; without it the content is replaced.
// A file made by a write is readable by this user alone: the temporary directory is shared by
// every user of the machine, and the pages written there hold patient data. A `mode` option is
// ignored, so no caller can widen that or make a file it wrote executable.
struct WriteOptions {
    bool append = false;
    bool create = true;
    bool createNew = false;
    std::optional<std::int64_t> baseDir;
};

// Absent or unparsable options (bad JSON, a mistyped field, an unknown directory code) give
// the defaults.
WriteOptions parseWriteOptions(const std::optional<std::string>& header);

// The target path from the `path` header: percent-decoded, checked as UTF-8, a "file://"
// address turned into its path.
std::expected<std::string, std::string> pathFromHeader(const ipc::Headers& headers);

// Refuses a path with a ".." component.
std::expected<void, std::string> checkNoParentComponent(const std::string& path);

// Writes `bytes` to `path` when `scope` allows it. The file opened is the resolved one that
// was checked: no link is followed by the open itself. Only a regular file of this user is
// written: the open never waits (on a named pipe without a reader, say), a pipe, socket or
// device is refused as a failed open, and so is a file owned by another account (with the
// error kOwnedByAnotherUser), which is left untouched.
inline constexpr const char* kOwnedByAnotherUser = "the file belongs to another user";

std::expected<void, std::string> writeCheckedFile(const std::string& path, const ipc::Bytes& bytes,
                                                  const WriteOptions& options, const PathScope& scope);

}  // namespace sanelo::groups::fs
