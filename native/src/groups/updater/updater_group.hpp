// The `updater` group: `check` asks the update endpoint for a newer release, and
// `download_and_install` downloads, verifies and hands its installer to the platform.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "groups/updater/https_transfer.hpp"
#include "ipc/command_group.hpp"
#include "platform/update_installer.hpp"

namespace sanelo::groups::updater {

struct UpdaterSettings {
    // Runs the verified installer (the platform's service).
    std::shared_ptr<platform::UpdateInstaller> installer;
    // Instead of the configuration's endpoints and key (test builds: a loopback server).
    std::optional<std::vector<std::string>> endpoints;
    std::optional<std::string> pubkey;
    // Trusted besides the system's CAs (test builds: the loopback server's CA).
    std::optional<std::filesystem::path> extraTrustedCa;
    TransferLimits limits;
    // The check's whole answer must arrive within this: a manifest is small, and the page
    // waits for it.
    std::chrono::milliseconds checkDeadline{std::chrono::seconds(30)};
    // A download slower than this (about 1 KiB a second) fails: an installer trickled from a
    // server would otherwise keep the prompt downloading for days.
    MinimumRate downloadMinimumRate{32 * 1024, std::chrono::seconds(30)};
    std::uint64_t maxManifestBytes = 1024 * 1024;
    std::uint64_t maxDownloadBytes = 512ull * 1024 * 1024;
};

// The manifest's key for this platform ("linux-x86_64").
std::string platformKey();

CommandGroup makeUpdaterGroup(UpdaterSettings settings);

}  // namespace sanelo::groups::updater
