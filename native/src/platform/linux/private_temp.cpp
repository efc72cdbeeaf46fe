#include "platform/linux/private_temp.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace sanelo::platform::linux_host {
namespace {

constexpr mode_t kOthersMayWrite = S_IWGRP | S_IWOTH;
constexpr mode_t kOthersMayEnter = S_IRWXG | S_IRWXO;

std::filesystem::path withSeparator(const std::filesystem::path& folder) {
    std::string text = folder.string();
    if (!text.ends_with('/')) text += '/';
    return text;
}

// A folder (reached through links, as the system's temp folder may be) of `user` that no other
// account can write into.
bool isUnsharedFolderOf(const std::filesystem::path& folder, uid_t user) {
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == user &&
           (status.st_mode & kOthersMayWrite) == 0;
}

// Makes `folder` with mode 0700 when it is missing; true when it then is a real folder (not a
// link) of `user`, narrowed to 0700 if it was wider.
bool ensurePrivateFolder(const std::filesystem::path& folder, uid_t user) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    bool usable = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == user;
    if (usable && (status.st_mode & kOthersMayEnter) != 0) usable = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return usable;
}

}  // namespace

std::optional<std::filesystem::path> PrivateTempFolder::find(const std::filesystem::path& systemTemp) {
    const uid_t user = ::geteuid();
    if (isUnsharedFolderOf(systemTemp, user)) return withSeparator(systemTemp);

    const std::string ownName = name_ + "-" + std::to_string(user);
    std::lock_guard lock(mutex_);
    if (ensurePrivateFolder(systemTemp / ownName, user)) return withSeparator(systemTemp / ownName);
    // Another account holds the name (or a link stands there).
    if (fallback_ && ensurePrivateFolder(*fallback_, user)) return withSeparator(*fallback_);
    std::string pattern = (systemTemp / (ownName + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    fallback_ = pattern;
    return withSeparator(*fallback_);
}

}  // namespace sanelo::platform::linux_host
