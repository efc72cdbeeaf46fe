// The numbered directory codes that the page uses to name a folder, and their folders on this
// platform: the user's known folders and the application's own folders.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/services.hpp"

namespace sanelo::groups::path {

enum class DirectoryCode : std::int64_t {
    Audio = 1, Cache, Config, Data, LocalData, Document, Download, Picture, Public, Video,
    Resource, Temp, AppConfig, AppData, AppLocalData, AppCache, AppLog, Desktop, Executable,
    Font, Home, Runtime, Template,
};

// Checks that `code` names a directory (1 to 23).
bool isDirectoryCode(std::int64_t code);

enum class ResolveError { UnknownCode, Unavailable };

// Thread contract: immutable after construction; resolve() from any thread.
class DirectoryResolver {
public:
    // `resourceDirectory`: where the program's own files lie (the executable's folder);
    // `identifier`: the application identifier that names its folders under the user's ones.
    DirectoryResolver(const platform::KnownFolders& folders, std::filesystem::path resourceDirectory,
                      std::string identifier);

    // The folder as a path text; the temporary directory ends with the separator.
    std::expected<std::string, ResolveError> resolve(std::int64_t code) const;

private:
    const platform::KnownFolders& folders_;
    std::filesystem::path resourceDirectory_;
    std::string identifier_;
};

// The text the page receives when a folder is missing on this system.
inline constexpr const char* kUnknownPath = "unknown path";

}  // namespace sanelo::groups::path
