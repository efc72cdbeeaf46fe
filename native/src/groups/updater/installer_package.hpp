// What an update's verified bytes hold, and where and how its installer is run: the names of
// its folder and file and its command line for each install mode.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/update_installer.hpp"

namespace sanelo::groups::updater {

struct DetectedInstaller {
    platform::InstallerKind kind;
    // The installer's entry when the bytes are a zip archive.
    std::optional<std::string> zipEntry;
};

// A zip archive holding an executable or MSI package, a Windows executable (an NSIS
// installer) or an MSI package (an OLE compound document). Reads a zip's directory only:
// nothing is inflated.
std::expected<DetectedInstaller, std::string> detectInstaller(std::span<const std::uint8_t> bytes);

// "Sanelo-1.9.0-updater-": the start of the name of the installer's temporary folder, which
// random characters complete.
std::string installerFolderPrefix(const std::string& productName, const std::string& version);
// "Sanelo-1.9.0-installer.msi" (".exe" for an executable installer).
std::string installerFileName(const std::string& productName, const std::string& version,
                              platform::InstallerKind kind);

struct CommandLine {
    std::string program;
    std::vector<std::string> arguments;
    // The program and its arguments joined by single spaces.
    std::string text() const;
};

// The command that runs the installer in `installMode` ("passive", "quiet" or "basicUi"):
// an executable installer runs itself; an MSI package runs through msiexec.exe, found in
// System32 under `systemRoot` (the SYSTEMROOT variable) or by its bare name when unset.
// An argument holding a blank or quote is quoted the Windows way.
std::expected<CommandLine, std::string> installerCommandLine(platform::InstallerKind kind,
                                                             const std::string& installMode,
                                                             const std::string& installerPath,
                                                             const std::vector<std::string>& ownArguments,
                                                             const std::optional<std::string>& systemRoot);

}  // namespace sanelo::groups::updater
