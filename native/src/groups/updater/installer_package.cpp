/*
 * Recognizes an update's verified bytes by their leading signature and builds the Windows command
 * that runs the recognized installer. detectInstaller checks fixed signatures in order and, for a
 * zip, hands the bytes to installerInZip, which opens them in memory through libzip and picks an
 * entry by its extension. installerCommandLine maps an install mode to the switches of either
 * installer kind, quotes paths and arguments through windowsArgument, and CommandLine::text then
 * joins the result into one string.
 */
#include "groups/updater/installer_package.hpp"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>

namespace sanelo::groups::updater {
namespace {

// Given to unique_ptr so every return path discards the read-only archive without writing anything
// back.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceFreer {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

constexpr const char* kInvalidFormat = "invalid updater binary format";

bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Compares the last suffix.size() characters ignoring ASCII case, so "SETUP.EXE" matches ".exe";
// the unsigned char casts keep tolower defined for bytes above 127.
bool endsWithCaseless(const std::string& name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

std::expected<DetectedInstaller, std::string> installerInZip(std::span<const std::uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The zero flag tells libzip not to free the caller's buffer, so `bytes` must outlive the
    // archive, which is discarded before this function returns.
    std::unique_ptr<zip_source_t, SourceFreer> source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error));
    zip_error_fini(&error);
    if (!source) return std::unexpected(std::string(kInvalidFormat));
    zip_error_init(&error);
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source.get(), ZIP_RDONLY, &error));
    zip_error_fini(&error);
    // On a failed open the source is still ours and the unique_ptr frees it; releasing it only
    // after success keeps it from being freed twice.
    if (!archive) return std::unexpected(std::string(kInvalidFormat));
    (void)source.release();  // the archive owns it now

    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    // Entries are scanned in directory order and the first name ending in .exe or .msi wins, so an
    // archive holding both yields whichever comes first; nameless entries are skipped, and an
    // archive with no entries reaches the error below.
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw) continue;
        std::string name(raw);
        if (endsWithCaseless(name, ".exe")) return DetectedInstaller{platform::InstallerKind::Nsis, std::move(name)};
        if (endsWithCaseless(name, ".msi")) return DetectedInstaller{platform::InstallerKind::Msi, std::move(name)};
    }
    return std::unexpected(std::string("binary for the current target not found in the archive"));
}

// Quotes an argument for the Windows command-line parser when it holds a blank or a quote.
std::string windowsArgument(const std::string& argument) {
    // An empty argument is still quoted, giving "", so it survives as an argument of its own.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

}  // namespace

std::expected<DetectedInstaller, std::string> detectInstaller(std::span<const std::uint8_t> bytes) {
    static constexpr std::array<std::uint8_t, 4> kZip{'P', 'K', 0x03, 0x04};
    static constexpr std::array<std::uint8_t, 4> kEmptyZip{'P', 'K', 0x05, 0x06};
    static constexpr std::array<std::uint8_t, 2> kExecutable{'M', 'Z'};
    static constexpr std::array<std::uint8_t, 8> kCompoundDocument{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // The two zip signatures are tried first, then the executable and the compound-document ones;
    // only a zip names an entry, and bytes matching none get the format error.
    if (startsWith(bytes, kZip) || startsWith(bytes, kEmptyZip)) return installerInZip(bytes);
    if (startsWith(bytes, kExecutable)) return DetectedInstaller{platform::InstallerKind::Nsis, std::nullopt};
    if (startsWith(bytes, kCompoundDocument)) return DetectedInstaller{platform::InstallerKind::Msi, std::nullopt};
    return std::unexpected(std::string(kInvalidFormat));
}

std::string installerFolderPrefix(const std::string& productName, const std::string& version) {
    return productName + "-" + version + "-updater-";
}

std::string installerFileName(const std::string& productName, const std::string& version,
                              platform::InstallerKind kind) {
    return productName + "-" + version + "-installer" + (kind == platform::InstallerKind::Msi ? ".msi" : ".exe");
}

std::string CommandLine::text() const {
    std::string out = program;
    for (const std::string& argument : arguments) out += " " + argument;
    return out;
}

std::expected<CommandLine, std::string> installerCommandLine(platform::InstallerKind kind,
                                                             const std::string& installMode,
                                                             const std::string& installerPath,
                                                             const std::vector<std::string>& ownArguments,
                                                             const std::optional<std::string>& systemRoot) {
    struct ModeArguments {
        const char* mode;
        std::vector<std::string> msi;
        std::vector<std::string> executable;
    };
    // Each mode lists its MSI switches, then the executable installer's; basicUi gives the
    // executable none, so only /UPDATE and /ARGS follow.
    static const ModeArguments kModes[] = {
        {"passive", {"/passive"}, {"/P", "/R"}},
        {"quiet", {"/quiet"}, {"/S", "/R"}},
        {"basicUi", {"/qb+"}, {}},
    };
    const auto* mode = std::find_if(std::begin(kModes), std::end(kModes),
                                    [&](const ModeArguments& m) { return installMode == m.mode; });
    if (mode == std::end(kModes)) return std::unexpected("unknown install mode " + installMode);

    CommandLine line;
    if (kind == platform::InstallerKind::Nsis) {
        line.program = windowsArgument(installerPath);
        line.arguments = mode->executable;
        line.arguments.insert(line.arguments.end(), {"/UPDATE", "/ARGS"});
        for (const std::string& argument : ownArguments) line.arguments.push_back(windowsArgument(argument));
        return line;
    }
    // The msiexec path is quoted too, since a SYSTEMROOT value may hold a blank.
    line.program = windowsArgument(systemRoot ? *systemRoot + "\\System32\\msiexec.exe" : "msiexec.exe");
    line.arguments = {"/i", windowsArgument(installerPath)};
    line.arguments.insert(line.arguments.end(), mode->msi.begin(), mode->msi.end());
    std::string launchArguments;
    // The own arguments are joined by single spaces, without quoting each one, into one
    // LAUNCHAPPARGS value: {"--a", "b"} becomes LAUNCHAPPARGS="--a b".
    for (const std::string& argument : ownArguments)
        launchArguments += (launchArguments.empty() ? "" : " ") + argument;
    line.arguments.insert(line.arguments.end(),
                          {"/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"" + launchArguments + "\""});
    return line;
}

}  // namespace sanelo::groups::updater
