// The updater's pure steps: manifests and version order, minisign signatures made by the real
// minisign, installer kinds, and the installer's names and command lines.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "groups/updater/installer_package.hpp"
#include "groups/updater/manifest.hpp"
#include "groups/updater/minisign.hpp"

namespace sanelo::groups::updater {
namespace {

namespace stdfs = std::filesystem;
using ipc::Json;
using platform::InstallerKind;

// Dereferences the parse result unchecked, so it is only for literals known to be valid versions.
config::SemVer version(const char* text) { return *config::parseSemVer(text); }

// ---- manifests ---------------------------------------------------------------------------

Json manifestWith(Json fields) {
    // The base manifest: release 1.9.0 with installers for two platform keys.
    Json manifest = {{"version", "1.9.0"},
                     {"platforms", {{"linux-x86_64", {{"url", "https://updates.test/l.msi"}, {"signature", "c2ln"}}},
                                    {"windows-x86_64", {{"url", "https://updates.test/w.msi"}, {"signature", "d2lu"}}}}}};
    // A null field removes that top-level key; any other value replaces the whole key, so a
    // "platforms" override replaces both default entries.
    for (auto& [key, value] : fields.items()) {
        if (value.is_null()) manifest.erase(key);
        else manifest[key] = value;
    }
    return manifest;
}

// Each case is parsed, compared with a running 1.8.2, and then has an installer chosen for its
// target or for "linux-x86_64".
TEST(Manifest, OffersOnlyANewerReleaseAndItsPlatformsInstaller) {
    struct Case {
        const char* name;
        Json fields;
        std::optional<std::string> target;
        // Expected: the version offered and the installer's url, or null for no update, or
        // the start of the error.
        std::optional<std::string> version, url, error;
    };
    const std::vector<Case> cases = {
        {"equal version", {{"version", "1.8.2"}}, {}, {}, {}, {}},
        {"leading v", {{"version", "v1.9.0"}}, {}, "1.9.0", "https://updates.test/l.msi", {}},
        {"build metadata breaks the tie", {{"version", "1.8.2+1"}}, {}, "1.8.2+1", "https://updates.test/l.msi", {}},
        {"pre-release of the running version", {{"version", "1.8.2-rc.1"}}, {}, {}, {}, {}},
        {"older", {{"version", "1.8.1"}}, {}, {}, {}, {}},
        {"version under name", {{"version", nullptr}, {"name", "2.0.0"}}, {}, "2.0.0", "https://updates.test/l.msi", {}},
        {"no entry for this platform",
         {{"platforms", {{"windows-x86_64", {{"url", "https://u/w.msi"}, {"signature", "s"}}}}}},
         {}, {}, {},
         "None of the fallback platforms `linux-x86_64` were found in the response `platforms` object"},
        {"target replaces the platform key", {}, "windows-x86_64", "1.9.0", "https://updates.test/w.msi", {}},
        {"top-level url without signature",
         {{"platforms", nullptr}, {"url", "https://updates.test/any.msi"}}, {}, {}, {},
         "the `signature` field was not set on the updater response"},
        {"top-level signature without url", {{"platforms", nullptr}, {"signature", "c2ln"}}, {}, {}, {},
         "the `url` field was not set on the updater response"},
        {"top-level installer",
         {{"platforms", nullptr}, {"url", "https://updates.test/any.msi"}, {"signature", "c2ln"}}, {}, "1.9.0",
         "https://updates.test/any.msi", {}},
        {"plain http address",
         {{"platforms", {{"linux-x86_64", {{"url", "http://updates.test/l.msi"}, {"signature", "s"}}}}}}, {}, {}, {},
         "the update's download address must use https: http://updates.test/l.msi"},
        {"file address", {{"platforms", {{"linux-x86_64", {{"url", "file:///etc/passwd"}, {"signature", "s"}}}}}}, {},
         {}, {}, "the update's download address must use https: file:///etc/passwd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto release = parseManifest(manifestWith(c.fields));
        ASSERT_TRUE(release) << release.error();
        // Cases that expect an error keep a newer version so they reach installer choice; a case
        // with neither version nor error expects no update.
        if (!offersUpdate(release->version, version("1.8.2"), false)) {
            EXPECT_FALSE(c.version || c.error);
            continue;
        }
        // Absent targets fall back to the Linux key, so the "no entry for this platform" case,
        // which lists only Windows, is refused.
        auto installer = chooseInstaller(*release, {c.target.value_or("linux-x86_64")});
        if (c.error) {
            ASSERT_FALSE(installer);
            EXPECT_EQ(installer.error(), *c.error);
            continue;
        }
        ASSERT_TRUE(installer) << installer.error();
        // Both sides compare as optionals, so a case expecting a version must also reach this line
        // with an installer.
        EXPECT_EQ(release->version.toString(), c.version);
        EXPECT_EQ(installer->url, c.url);
    }
}

// Errors are matched by prefix, so messages with a variable tail, such as the unparsable
// "yesterday" date, need only their start.
TEST(Manifest, RefusesMalformedFieldsWithTheirReason) {
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json::array(), "invalid type: sequence, expected an update manifest"},
        {manifestWith({{"version", nullptr}}), "missing field `version`"},
        {manifestWith({{"version", 2}}), "invalid type for `version`"},
        {manifestWith({{"version", "1.9"}}), "unexpected end of input while parsing version"},
        {manifestWith({{"pub_date", "2026-13-01T10:00:00Z"}}), "invalid value for `pub_date`: the month is out of range"},
        {manifestWith({{"pub_date", "yesterday"}}), "invalid value for `pub_date`: "},
        {manifestWith({{"platforms", Json::array({1})}}), "invalid type for `platforms`"},
        {manifestWith({{"platforms", {{"linux-x86_64", {{"url", 1}}}}}}), "invalid type for `url`"},
        {manifestWith({{"platforms", {{"linux-x86_64", {{"url", "https://u"}}}}}}), "missing field `signature`"},
        {manifestWith({{"notes", Json::object()}}), "invalid type for `notes`"},
    };
    for (const auto& [manifest, error] : cases) {
        SCOPED_TRACE(manifest.dump());
        auto release = parseManifest(manifest);
        ASSERT_FALSE(release);
        EXPECT_TRUE(release.error().starts_with(error)) << release.error();
    }
}

// Downgrades are offered only with the flag set, and an equal version is not offered even then.
// Build metadata orders numeric parts numerically (2 before 10), numbers before text, a shorter
// list before a longer one with the same start, and never outranks the core version (1.8.3 beats
// 1.8.2+99).
TEST(Manifest, AllowsDowngradesOnlyWhenAskedAndOrdersBuildMetadata) {
    EXPECT_TRUE(offersUpdate(version("1.8.1"), version("1.8.2"), true));
    EXPECT_FALSE(offersUpdate(version("1.8.2"), version("1.8.2"), true));
    EXPECT_TRUE(compareReleases(version("1.8.2+2"), version("1.8.2+10")) < 0);
    EXPECT_TRUE(compareReleases(version("1.8.2+10"), version("1.8.2+a")) < 0);
    EXPECT_TRUE(compareReleases(version("1.8.2+a"), version("1.8.2+a.1")) < 0);
    EXPECT_TRUE(compareReleases(version("1.8.3"), version("1.8.2+99")) > 0);
}

// The canonical form upper-cases T and Z, drops trailing fraction zeros (.250 becomes .25), and
// writes a zero offset with a zero fraction as Z.
TEST(Manifest, RewritesPublicationDatesInRfc3339Form) {
    const std::vector<std::pair<std::string, std::string>> valid = {
        {"2026-12-01T10:00:00Z", "2026-12-01T10:00:00Z"},
        {"2026-12-01t10:00:00z", "2026-12-01T10:00:00Z"},
        {"2026-12-01T10:00:00.250+01:00", "2026-12-01T10:00:00.25+01:00"},
        {"2026-12-01T10:00:00.000+00:00", "2026-12-01T10:00:00Z"},
        {"2028-02-29T00:00:00-05:30", "2028-02-29T00:00:00-05:30"},
    };
    // value_or("error") turns a refusal into a visible mismatch instead of an empty optional.
    for (const auto& [text, canonical] : valid) EXPECT_EQ(canonicalRfc3339(text).value_or("error"), canonical) << text;
    // Refused: date only, no offset, February 29 of a non-leap year, hour 24, a one-digit offset
    // hour, trailing text, and the empty string.
    for (const char* invalid : {"2026-12-01", "2026-12-01T10:00:00", "2027-02-29T00:00:00Z", "2026-12-01T24:00:00Z",
                                "2026-12-01T10:00:00+1:00", "2026-12-01T10:00:00Zjunk", ""})
        EXPECT_FALSE(canonicalRfc3339(invalid)) << invalid;
}

// ---- signatures --------------------------------------------------------------------------

std::string readFile(const stdfs::path& path) {
    // Reads the whole file as raw bytes; a missing file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Standard padded Base64, the form verifyMinisign expects for both files.
std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts libsodium's terminating NUL: 5 bytes give 8 characters plus the
    // NUL, so 9 is cut back to 8.
    out.resize(out.size() - 1);
    return out;
}

// Two minisign key pairs and signatures of one file, made by the real minisign.
// Thread contract: used by the test thread only.
class MinisignTest : public ::testing::Test {
protected:
    // Runs once for the suite. It makes a private temporary folder and writes a small file, then
    // runs the minisign program named by SANELO_MINISIGN to create two key pairs. Three signatures
    // of that file follow: hashed and legacy with the release key, both with trusted comment
    // "Sanelo 1.9.0", and one with the other key.
    static void SetUpTestSuite() {
        std::string pattern = (stdfs::temp_directory_path() / "sanelo-minisign-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so `pattern` then holds the created folder's
        // path.
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        dir = pattern;
        std::ofstream(dir / "installer.msi", std::ios::binary) << "\xD0\xCF\x11\xE0 an installer's bytes";
        const std::string m = SANELO_MINISIGN;
        // The steps are joined with &&, so the first failing minisign call ends the script with a
        // non-zero status; the folder is single-quoted for the shell.
        const std::string script = "cd '" + dir.string() + "' && " + m + " -G -W -p release.pub -s release.key && " +
                                   m + " -G -W -p other.pub -s other.key && " + m +
                                   " -S -s release.key -m installer.msi -x hashed.minisig -t 'Sanelo 1.9.0' && " + m +
                                   " -S -l -s release.key -m installer.msi -x legacy.minisig -t 'Sanelo 1.9.0' && " +
                                   m + " -S -s other.key -m installer.msi -x other.minisig";
        // Output is discarded; only the exit status decides whether the suite can run.
        ASSERT_EQ(std::system(("(" + script + ") >/dev/null 2>&1").c_str()), 0) << "minisign failed";
    }
    static void TearDownTestSuite() { stdfs::remove_all(dir); }

    static std::string signature(const char* name) { return readFile(dir / name); }
    static std::string data() { return readFile(dir / "installer.msi"); }
    // Always verifies against the release key, passing the key file's whole text as Base64, just
    // as the signatures are passed.
    static std::expected<void, std::string> verify(const std::string& bytes, const std::string& signatureBase64) {
        return verifyMinisign({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, signatureBase64,
                              base64(readFile(dir / "release.pub")));
    }

    static stdfs::path dir;
};
// The static member's single definition; it stays empty until the suite's set-up runs.
stdfs::path MinisignTest::dir;

TEST_F(MinisignTest, AcceptsBothAlgorithmsAndRefusesEveryAlteration) {
    std::string changedByte = data();
    // Flips the lowest bit of one byte of the signed file, keeping its length.
    changedByte[3] ^= 1;
    std::string editedComment = signature("hashed.minisig");
    // Swaps the first "Sanelo 1.9.0" (12 characters) for a text of equal length; the Ed25519
    // signature still matches, so only the global signature over the trusted comment can catch it.
    editedComment.replace(editedComment.find("Sanelo 1.9.0"), 12, "Sanelo 9.9.9");
    std::string noGlobal = signature("hashed.minisig");
    // Searching back from the second-to-last character skips the file's final line break and finds
    // the one before the last line. Cutting after it drops the global-signature line, leaving
    // three lines.
    noGlobal.resize(noGlobal.rfind('\n', noGlobal.size() - 2) + 1);

    struct Case {
        const char* name;
        std::string bytes;
        std::string signatureBase64;
        std::optional<std::string> error;
    };
    // "hello" decodes as Base64 but yields a one-line text, so it fails the line-count check
    // rather than decoding.
    const std::vector<Case> cases = {
        {"pre-hashed", data(), base64(signature("hashed.minisig")), {}},
        {"legacy", data(), base64(signature("legacy.minisig")), {}},
        {"another key", data(), base64(signature("other.minisig")),
         "The signature was created with a different key than the one provided"},
        {"a changed byte", changedByte, base64(signature("hashed.minisig")), "The signature verification failed"},
        {"a changed byte, legacy", changedByte, base64(signature("legacy.minisig")),
         "The signature verification failed"},
        {"an edited trusted comment", data(), base64(editedComment), "The signature verification failed"},
        {"not Base64", data(), "not base64!",
         "the signature \"not base64!\" could not be decoded: it is not valid Base64"},
        {"a missing line", data(), base64(noGlobal), "Invalid encoding in minisign data"},
        {"no minisign text", data(), base64("hello"), "Invalid encoding in minisign data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto verified = verify(c.bytes, c.signatureBase64);
        // A wrong success prints as "verified", so the mismatch stays readable instead of reading
        // error() from a success.
        if (!c.error) EXPECT_TRUE(verified) << verified.error();
        else EXPECT_EQ(verified ? std::string("verified") : verified.error(), *c.error);
    }
}

// ---- installer kinds ---------------------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

// A zip archive of the named entries; `zeros` bytes of zeros are compressed into the first.
Bytes zipOf(const std::vector<std::pair<std::string, std::string>>& entries, std::size_t zeros = 0) {
    // Builds the archive in a memory source; zip_source_keep keeps that source alive past
    // zip_close so the written bytes can be read back out.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_source_keep(target);
    std::vector<std::string> zeroBlock;
    // The zero block lives in this vector because libzip reads buffer sources without copying at
    // zip_close, so the data must outlive the loop.
    if (zeros) zeroBlock.emplace_back(zeros, '\0');
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // When zeros are requested, the first entry's given content is ignored and replaced by the
        // zero block.
        const std::string& content = (i == 0 && zeros) ? zeroBlock[0] : entries[i].second;
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        // ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry instead of failing.
        const zip_int64_t index = zip_file_add(archive, entries[i].first.c_str(), source, ZIP_FL_OVERWRITE);
        // Deflate at level 1; a long run of zeros still shrinks to a small fraction of its size.
        zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 1);
    }
    zip_close(archive);
    // After zip_close the source holds the finished archive; seeking to its end gives the byte
    // count to read.
    zip_source_open(target);
    zip_source_seek(target, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    Bytes bytes(static_cast<std::size_t>(size));
    zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&error);
    return bytes;
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// ru_maxrss is a high-water mark (KiB on Linux), so a later value minus an earlier one shows only
// growth past the earlier peak.
long peakResidentKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(InstallerKind, TellsTheKindFromTheBytes) {
    // An MSI-style payload reused both bare and inside an archive.
    const std::string msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 package";
    struct Case {
        const char* name;
        Bytes bytes;
        std::optional<InstallerKind> kind;
        std::optional<std::string> entry;
        std::string error;
    };
    // Inside archives the entry is chosen by its name: an upper-case ".EXE" in a subfolder is
    // expected to count, while a readme whose content merely contains "MZ" is not. Bare files are
    // told apart by their leading bytes, and a truncated archive is reported as an invalid format.
    const std::vector<Case> cases = {
        {"zip with an executable", zipOf({{"notes.txt", "hi"}, {"bin/Sanelo-setup.EXE", "MZ..."}}),
         InstallerKind::Nsis, "bin/Sanelo-setup.EXE", ""},
        {"zip with an MSI package", zipOf({{"Sanelo.msi", msi}}), InstallerKind::Msi, "Sanelo.msi", ""},
        {"zip with neither", zipOf({{"readme.txt", "MZ but not named so"}}), {}, {},
         "binary for the current target not found in the archive"},
        {"executable", bytesOf("MZ\x90\x00 setup"), InstallerKind::Nsis, {}, ""},
        {"MSI package", bytesOf(msi), InstallerKind::Msi, {}, ""},
        {"empty", {}, {}, {}, "invalid updater binary format"},
        {"random bytes", bytesOf("\x7f" "ELF and more"), {}, {}, "invalid updater binary format"},
        {"a cut zip", bytesOf("PK\x03\x04 broken"), {}, {}, "invalid updater binary format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto detected = detectInstaller(c.bytes);
        if (!c.kind) {
            ASSERT_FALSE(detected);
            EXPECT_EQ(detected.error(), c.error);
            continue;
        }
        ASSERT_TRUE(detected) << detected.error();
        EXPECT_EQ(detected->kind, *c.kind);
        // Bare installers are expected to carry no entry name, archived ones the path of the
        // chosen entry.
        EXPECT_EQ(detected->zipEntry, c.entry);
    }
}

// An archive whose entry inflates to 1 GiB of zeros (about a megabyte compressed), made in a
// child process so that making it leaves this process's peak memory as it was.
Bytes zipBomb() {
    // The process id in the name keeps parallel test runs from sharing the file.
    const stdfs::path file = stdfs::temp_directory_path() / ("sanelo-zip-bomb-" + std::to_string(::getpid()));
    // The child pays the memory cost of building a 1 GiB zero block; its peak does not count
    // toward RUSAGE_SELF in this process.
    const pid_t child = ::fork();
    if (child == 0) {
        // 1 << 30 = 1,073,741,824 zeros become the content of "Sanelo.msi", whose given empty
        // content is ignored.
        const Bytes bomb = zipOf({{"Sanelo.msi", ""}}, std::size_t(1) << 30);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bomb.data()), bomb.size());
        // _Exit leaves at once, so the child runs no exit handlers or test framework teardown
        // inherited from the parent.
        std::_Exit(0);
    }
    ::waitpid(child, nullptr, 0);
    // Read only after waitpid, so the child has finished writing the file.
    const std::string bytes = readFile(file);
    stdfs::remove(file);
    return Bytes(bytes.begin(), bytes.end());
}

TEST(InstallerKind, ReadsOnlyTheArchivesDirectory) {
    const Bytes bomb = zipBomb();
    // A nearly empty result means the child failed to write the archive.
    ASSERT_GT(bomb.size(), 1000u);
    const long before = peakResidentKib();
    auto detected = detectInstaller(bomb);
    ASSERT_TRUE(detected) << detected.error();
    EXPECT_EQ(detected->kind, InstallerKind::Msi);
    // 64 * 1024 KiB is 64 MiB, far below the 1 GiB the entry would inflate to, so only reading the
    // archive's directory keeps under it.
    EXPECT_LT(peakResidentKib() - before, 64 * 1024) << "the entry was inflated";
}

// ---- names and command lines -------------------------------------------------------------

TEST(InstallerCommand, NamesAndCommandLinesPerKindAndMode) {
    // Folder prefix and file name follow "<product>-<version>-...", with the extension chosen by
    // installer kind.
    EXPECT_EQ(installerFolderPrefix("Sanelo", "1.9.0"), "Sanelo-1.9.0-updater-");
    EXPECT_EQ(installerFileName("Sanelo", "1.9.0", InstallerKind::Msi), "Sanelo-1.9.0-installer.msi");
    EXPECT_EQ(installerFileName("Sanelo", "1.9.0", InstallerKind::Nsis), "Sanelo-1.9.0-installer.exe");

    const std::string exe = R"(C:\Temp\Sanelo-1.9.0-updater-x1\Sanelo-1.9.0-installer.exe)";
    const std::string msi = R"(C:\Temp\Sanelo-1.9.0-updater-x1\Sanelo-1.9.0-installer.msi)";
    struct Case {
        InstallerKind kind;
        const char* mode;
        std::optional<std::string> systemRoot;
        std::vector<std::string> ownArguments;
        std::string line;
    };
    // NSIS gets /P /R for passive, /S /R for quiet and neither for basicUi; the program's own
    // arguments follow /ARGS. MSI gets /passive, /quiet or /qb+. With a system root given, msiexec
    // is named by its full System32 path, and without one by its bare name. Own arguments are
    // joined with blanks inside LAUNCHAPPARGS.
    const std::vector<Case> cases = {
        {InstallerKind::Nsis, "passive", {}, {}, exe + " /P /R /UPDATE /ARGS"},
        {InstallerKind::Nsis, "quiet", {}, {}, exe + " /S /R /UPDATE /ARGS"},
        {InstallerKind::Nsis, "basicUi", {}, {"--x"}, exe + " /UPDATE /ARGS --x"},
        {InstallerKind::Msi, "passive", R"(C:\Windows)", {},
         R"(C:\Windows\System32\msiexec.exe /i )" + msi + R"( /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
        {InstallerKind::Msi, "quiet", {}, {},
         "msiexec.exe /i " + msi + R"( /quiet /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")"},
        {InstallerKind::Msi, "basicUi", R"(D:\Win)", {"--a", "--b"},
         R"(D:\Win\System32\msiexec.exe /i )" + msi + R"( /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--a --b")"},
    };
    for (const Case& c : cases) {
        // The installer path matches the kind, and the system root is passed through as the case
        // gives it.
        auto line = installerCommandLine(c.kind, c.mode, c.kind == InstallerKind::Msi ? msi : exe, c.ownArguments,
                                         c.systemRoot);
        ASSERT_TRUE(line) << line.error();
        EXPECT_EQ(line->text(), c.line);
    }
    // A folder with a blank in its name stays one argument.
    auto spaced = installerCommandLine(InstallerKind::Msi, "passive", R"(C:\Users\Ana Berisha\Temp\S.msi)", {}, {});
    ASSERT_TRUE(spaced);
    // A path holding a blank is expected as one argument wrapped in double quotes.
    EXPECT_EQ(spaced->arguments.at(1), R"("C:\Users\Ana Berisha\Temp\S.msi")");
    // A mode outside the three known ones is refused.
    EXPECT_FALSE(installerCommandLine(InstallerKind::Msi, "loud", msi, {}, {}));
}

}  // namespace
}  // namespace sanelo::groups::updater
