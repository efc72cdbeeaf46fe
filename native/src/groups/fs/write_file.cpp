#include "groups/fs/write_file.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <system_error>

#include "groups/path/directory_resolver.hpp"
#include "core/percent_decoding.hpp"

namespace sanelo::groups::fs {
namespace {

bool startsWithFileScheme(std::string_view text) {
    static constexpr std::string_view kScheme = "file://";
    if (text.size() < kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i]) return false;
    return true;
}

std::expected<std::string, std::string> pathOfFileUrl(std::string_view url) {
    std::string_view rest = url.substr(7);
    std::size_t slash = rest.find('/');
    std::string_view host = rest.substr(0, slash);
    if (slash == std::string_view::npos || !(host.empty() || host == "localhost"))
        return std::unexpected("cannot turn the address " + std::string(url) + " into a file path");
    std::string_view path = rest.substr(slash);
    path = path.substr(0, path.find_first_of("?#"));
    std::string decoded = percentDecodeBytes(path);
    if (!isValidUtf8(decoded)) return std::unexpected(std::string("path is not a valid UTF-8"));
    return decoded;
}

// Read and write for this user alone.
constexpr mode_t kPrivateFileMode = 0600;

std::string systemError(int error) { return std::generic_category().message(error); }

// Owns one open file descriptor.
// Thread contract: one thread at a time.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the error close() gives (a write that failed late).
    int close() {
        int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// Opens `path` for writing without following any symbolic link on the way, so the file
// written is the one the scope check saw; where the kernel cannot promise that for every
// component, at least the final one is not followed.
int openWithoutLinks(const std::string& path, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS;
    long fd;
    do {
        fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    int plain;
    do {
        plain = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
    } while (plain < 0 && errno == EINTR);
    return plain;
}

}  // namespace

WriteOptions parseWriteOptions(const std::optional<std::string>& header) {
    WriteOptions defaults;
    if (!header) return defaults;
    ipc::Json json = ipc::Json::parse(*header, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return defaults;
    WriteOptions options;
    auto flag = [&](const char* key, bool& target) {
        if (!json.contains(key) || json[key].is_null()) return true;
        if (!json[key].is_boolean()) return false;
        target = json[key].get<bool>();
        return true;
    };
    if (!flag("append", options.append) || !flag("create", options.create) || !flag("createNew", options.createNew))
        return defaults;
    if (json.contains("baseDir") && !json["baseDir"].is_null()) {
        const ipc::Json& code = json["baseDir"];
        if (!code.is_number_integer() || !path::isDirectoryCode(code.get<std::int64_t>())) return defaults;
        options.baseDir = code.get<std::int64_t>();
    }
    return options;
}

std::expected<std::string, std::string> pathFromHeader(const ipc::Headers& headers) {
    auto header = headers.find("path");
    if (header == headers.end()) return std::unexpected(std::string("missing file path"));
    std::string decoded = percentDecodeBytes(header->second);
    if (!isValidUtf8(decoded)) return std::unexpected(std::string("path is not a valid UTF-8"));
    if (startsWithFileScheme(decoded)) return pathOfFileUrl(decoded);
    return decoded;
}

std::expected<void, std::string> checkNoParentComponent(const std::string& path) {
    for (const std::string& component : glob::splitPath(path))
        if (component == "..")
            return std::unexpected(std::string("cannot traverse directory, rewrite the path without the use of `../`"));
    return {};
}

std::expected<void, std::string> writeCheckedFile(const std::string& path, const ipc::Bytes& bytes,
                                                  const WriteOptions& options, const PathScope& scope) {
    auto openFailed = [&](int error) {
        return std::unexpected("failed to open file at path: " + path + " with error: " + systemError(error));
    };
    // A NUL byte would end the name early: the check and the open would see other files.
    if (path.find('\0') != std::string::npos) return openFailed(EINVAL);

    ResolvedPath resolved = resolvePath(path);
    if (!scope.allows(resolved)) return std::unexpected("forbidden path: " + path);
    // The kernel answers a link it will not follow in a shared folder this way.
    if (resolved.protectedLink) return openFailed(EACCES);

    // Without blocking: opening a named pipe that nobody reads would otherwise wait for ever,
    // holding a command thread (the kernel answers such an open with ENXIO instead).
    // Never truncated by the open: the file is emptied only once it is known to be this user's.
    int flags = O_WRONLY | O_NONBLOCK;
    if (options.createNew) flags |= O_CREAT | O_EXCL;
    else if (options.create) flags |= O_CREAT;
    if (options.append) flags |= O_APPEND;

    // A final separator names a folder: it stays, so that the open fails as it does for the
    // path given instead of making a file of that name.
    std::string target = resolved.text();
    if (path.ends_with('/') && target != "/") target += '/';
    int fd = openWithoutLinks(target, flags, kPrivateFileMode);
    if (fd < 0) return openFailed(errno);
    FileDescriptor file(fd);
    // A pipe with a reader, or a device, opens; writing to it could still block, or reach
    // something other than a file. They are answered as the pipe without a reader is.
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return openFailed(errno);
    if (!S_ISREG(status.st_mode)) return openFailed(ENXIO);
    // A file that another account made first (under a name it guessed) is never written: that
    // account could read or change what it holds.
    if (status.st_uid != ::geteuid())
        return std::unexpected("failed to open file at path: " + path + " with error: " + kOwnedByAnotherUser);
    int statusFlags = ::fcntl(file.get(), F_GETFL);
    if (statusFlags < 0 || ::fcntl(file.get(), F_SETFL, statusFlags & ~O_NONBLOCK) != 0) return openFailed(errno);

    auto writeFailed = [&](int error) {
        return std::unexpected("failed to write bytes to file at path: " + path + " with error: " + systemError(error));
    };
    if (!options.append && ::ftruncate(file.get(), 0) != 0) return writeFailed(errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return writeFailed(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (int error = file.close(); error != 0) return writeFailed(error);
    return {};
}

}  // namespace sanelo::groups::fs
