#pragma once

#include <memory>

#include "platform/linux/private_temp.hpp"
#include "platform/services.hpp"

namespace sanelo::platform::linux_host {

// Posts work to the GLib main context of the UI thread.
// Thread contract: post() from any thread.
class GlibUiThread final : public UiThread {
public:
    void post(std::function<void()> work) override;
};

// Thread contract: thread-safe.
class XdgKnownFolders final : public KnownFolders {
public:
    // `tempFolderName` names the user's own folder inside a shared temporary directory.
    explicit XdgKnownFolders(std::string tempFolderName)
        : temp_(std::make_unique<PrivateTempFolder>(std::move(tempFolderName))) {}
    std::optional<std::filesystem::path> find(KnownFolder folder) const override;

private:
    std::unique_ptr<PrivateTempFolder> temp_;
};

// Thread contract: thread-safe.
class DesktopOpener final : public Opener {
public:
    std::expected<void, std::string> open(const std::string& target) override;
};

// Thread contract: thread-safe.
class PosixProcesses final : public Processes {
public:
    std::expected<void, std::string> spawnDetached(const std::string& program,
                                                   const std::vector<std::string>& arguments) override;
    std::expected<std::filesystem::path, std::string> currentExecutable() const override;
    std::vector<std::string> currentArguments() const override;
};

}  // namespace sanelo::platform::linux_host
