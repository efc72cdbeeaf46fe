// Runs a verified update's installer: the one step of an update that depends on the
// operating system. A platform whose installers the release does not ship refuses.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sanelo::platform {

// The installer kinds a release ships: an executable installer or an MSI package.
enum class InstallerKind { Nsis, Msi };

constexpr std::string_view installerKindName(InstallerKind kind) {
    return kind == InstallerKind::Nsis ? "nsis" : "msi";
}

struct UpdateInstall {
    InstallerKind kind;
    // The downloaded bytes, already verified against the update key.
    std::span<const std::uint8_t> download;
    // The installer's entry when the download is a zip archive.
    std::optional<std::string> zipEntry;
    std::string productName;
    std::string version;
    std::string installMode;  // "passive", "basicUi" or "quiet"
    std::vector<std::string> ownArguments;
};

// Thread contract: install() from any thread, one install at a time.
class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;
    // Writes and starts the installer and ends the process; answers only when it did not.
    virtual std::expected<void, std::string> install(const UpdateInstall& update) = 0;
};

// This operating system's installer service.
std::unique_ptr<UpdateInstaller> makeUpdateInstaller();

}  // namespace sanelo::platform
