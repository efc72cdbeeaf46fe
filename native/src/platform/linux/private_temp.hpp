// The temporary directory this program writes into for its user: never a folder that another
// account can write into, so that no other account can plant, replace or link the files the
// program writes there (print pages hold patient data and are opened in the user's browser).
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace sanelo::platform::linux_host {

// Thread contract: thread-safe; the mutex guards the remembered fallback folder.
class PrivateTempFolder {
public:
    // `name` starts the names of the folders this makes ("sanelo").
    explicit PrivateTempFolder(std::string name) : name_(std::move(name)) {}

    // `systemTemp` itself when it is a folder of this user that no other account can write
    // into. Otherwise (a shared folder such as /tmp) a folder of the user's own inside it,
    // `name` + "-" + the user id, made with mode 0700 when missing; an existing one must be a
    // real folder (not a link) of this user, and is narrowed to 0700 when it is wider. When
    // another account holds that name, a folder with random characters after that name is made
    // once and used for the rest of the run. The answer ends with the separator; none when no
    // such folder can be had.
    std::optional<std::filesystem::path> find(const std::filesystem::path& systemTemp);

private:
    std::string name_;
    std::mutex mutex_;
    std::optional<std::filesystem::path> fallback_;
};

}  // namespace sanelo::platform::linux_host
