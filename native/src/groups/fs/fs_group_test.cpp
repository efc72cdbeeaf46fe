/*
 * Exercises the `write_file` command end to end through the group test harness. Each fixture gets
 * a fresh mkdtemp root holding a Temp folder whose name contains glob characters and a sibling
 * `outside` folder, registers that folder as KnownFolder::Temp and runs the group's setup. The
 * write helper sends a URI-encoded path with a scope allowing `$TEMP` and everything below it. The
 * tests pin the exact error texts, the owner-only permission, the write options, the refusal of
 * non-regular files, foreign files and links leaving the scope, and how resolvePath treats links.
 */
#include "groups/fs/fs_group.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "group_harness.hpp"
#include "groups/fs/path_scope.hpp"

namespace sanelo::groups::fs {
namespace {

namespace stdfs = std::filesystem;
using platform::KnownFolder;
using testing::Call;
using testing::invoke;

// Percent-encodes every byte except ASCII letters, digits and `/-_.`, using uppercase hex of the
// high and low four bits: a space becomes "%20" and '[' becomes "%5B", so the glob characters in
// the Temp folder's name travel encoded.
std::string uriEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string readFile(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

ipc::Bytes bytesOf(std::string_view text) { return ipc::Bytes(text.begin(), text.end()); }

// A scratch folder holding a stand-in temporary directory whose name has glob characters,
// and a folder outside it.
class WriteFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place inside the string's buffer, so `pattern`
        // then names the created folder; a failed assertion ends SetUp before the group's setup
        // runs.
        std::string pattern = (stdfs::temp_directory_path() / "sanelo-fs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        temp = root / "tmp [1]*?";
        outside = root / "outside";
        stdfs::create_directories(temp);
        stdfs::create_directories(outside);
        // Registered with a trailing '/'; writeFile looks this folder up on every call, so a test
        // may reassign it after setup.
        env.folders.folders[KnownFolder::Temp] = temp.string() + "/";
        ASSERT_TRUE(group.setup(env.environment));
    }
    void TearDown() override { stdfs::remove_all(root); }

    // The options header is added only when given, so leaving it out makes writeFile parse its
    // options from nullopt.
    ipc::Outcome write(const std::string& path, ipc::Body body, std::optional<std::string> options = {}) {
        Call call{"write_file", std::move(body), {{"path", uriEncode(path)}},
                  testing::allowPaths({"$TEMP", "$TEMP/**"})};
        if (options) call.headers["options"] = *options;
        return invoke(group, std::move(call));
    }
    // Folds success into "ok" so each expectation compares a single string.
    std::string error(const ipc::Outcome& outcome) { return outcome ? "ok" : outcome.error(); }

    stdfs::path root, temp, outside;
    testing::GroupTestEnvironment env;
    CommandGroup group = makeFsGroup();
};

TEST_F(WriteFileTest, WritesAndReplacesAFileInTheTemporaryDirectory) {
    stdfs::path target = temp / "visit 12.html";
    auto first = write(target.string(), bytesOf("<p>first version</p>"));
    ASSERT_TRUE(first) << first.error();
    // A successful write answers JSON null, the value returned by the command's lambda.
    EXPECT_EQ(std::get<ipc::Json>(*first), nullptr);
    // Other users of the machine share the temporary directory: they may not read the page.
    EXPECT_EQ(stdfs::status(target).permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::owner_write);
    // The shorter second content replaces the first entirely, which shows that the file is
    // truncated and not overwritten in place.
    ASSERT_TRUE(write(target.string(), bytesOf("second")));
    EXPECT_EQ(readFile(target), "second");

    // Bytes as a JSON array of numbers, and the target as a file address.
    ASSERT_TRUE(write("file://" + uriEncode(target.string()), ipc::Json::array({79, 75})));
    EXPECT_EQ(readFile(target), "OK");
}

TEST_F(WriteFileTest, AnswersEachFailureWithItsText) {
    // The cases call invoke directly, so each one sets its own headers, encoded or raw, and its
    // own scope; the empty scope grants nothing.
    std::string inTemp = (temp / "a.html").string();
    std::string missingDir = (temp / "no-such-dir" / "a.html").string();
    std::string outsideFile = (outside / "a.html").string();
    std::string folderPath = (temp / "report").string() + "/";
    struct Case {
        const char* name;
        Call call;
        std::string expected;
    };
    auto allow = testing::allowPaths({"$TEMP", "$TEMP/**"});
    auto allowButDenyHtml = allow;
    // The deny entry overrides the allow entries for `.html` files directly inside the Temp
    // folder.
    allowButDenyHtml.deny.push_back({{"path", "$TEMP/*.html"}});
    const Case cases[] = {
        {"an argument object is no content", {"write_file", ipc::Json::object(), {}, allow}, "unexpected invoke body"},
        {"numbers above 255 are no bytes", {"write_file", ipc::Json::array({1, 256}), {{"path", inTemp}}, allow},
         "unexpected invoke body"},
        {"no path header", {"write_file", bytesOf("x"), {}, allow}, "missing file path"},
        {"not UTF-8", {"write_file", bytesOf("x"), {{"path", uriEncode(temp.string()) + "/%FF.html"}}, allow},
         "path is not a valid UTF-8"},
        {"parent component",
         {"write_file", bytesOf("x"), {{"path", uriEncode(temp.string() + "/../outside/a.html")}}, allow},
         "cannot traverse directory, rewrite the path without the use of `../`"},
        {"outside the scope", {"write_file", bytesOf("x"), {{"path", uriEncode(outsideFile)}}, allow},
         "forbidden path: " + outsideFile},
        {"no scope granted", {"write_file", bytesOf("x"), {{"path", uriEncode(inTemp)}}, {}},
         "forbidden path: " + inTemp},
        {"denied although allowed",
         {"write_file", bytesOf("x"), {{"path", uriEncode(inTemp)}}, allowButDenyHtml},
         "forbidden path: " + inTemp},
        {"missing folder", {"write_file", bytesOf("x"), {{"path", uriEncode(missingDir)}}, allow},
         "failed to open file at path: " + missingDir + " with error: No such file or directory"},
        {"create off for a missing file",
         {"write_file", bytesOf("x"), {{"path", uriEncode(inTemp)}, {"options", R"({"create":false})"}}, allow},
         "failed to open file at path: " + inTemp + " with error: No such file or directory"},
        {"a folder path", {"write_file", bytesOf("x"), {{"path", uriEncode(folderPath)}}, allow},
         "failed to open file at path: " + folderPath + " with error: Is a directory"},
    };
    for (const Case& c : cases) EXPECT_EQ(error(invoke(group, c.call)), c.expected) << c.name;
    // No failing case may leave a file or folder behind, the missing-folder and folder-path cases
    // included.
    EXPECT_FALSE(stdfs::exists(outsideFile));
    EXPECT_FALSE(stdfs::exists(inTemp));
    EXPECT_FALSE(stdfs::exists(temp / "report"));
}

TEST_F(WriteFileTest, CombinesWriteOptions) {
    stdfs::path target = temp / "log.txt";
    // createNew succeeds only while the file is absent; the second attempt fails with the OS text
    // for an existing file.
    ASSERT_TRUE(write(target.string(), bytesOf("a"), R"({"createNew":true})"));
    EXPECT_EQ(error(write(target.string(), bytesOf("b"), R"({"createNew":true})")),
              "failed to open file at path: " + target.string() + " with error: File exists");
    ASSERT_TRUE(write(target.string(), bytesOf("b"), R"({"append":true})"));
    // create:false together with append still writes to the existing file, giving "abc" after
    // three writes.
    ASSERT_TRUE(write(target.string(), bytesOf("c"), R"({"append":true,"create":false})"));
    EXPECT_EQ(readFile(target), "abc");
    // Unparsable options fall back to create-and-replace.
    ASSERT_TRUE(write(target.string(), bytesOf("d"), R"({"append":"yes"})"));
    // Both the ill-typed and the unparsable options replace the whole file, so only "e" is left.
    ASSERT_TRUE(write(target.string(), bytesOf("e"), "not json"));
    EXPECT_EQ(readFile(target), "e");
    // A relative path under a base directory (12: the temporary directory).
    ASSERT_TRUE(write("sub.txt", bytesOf("f"), R"({"baseDir":12})"));
    EXPECT_EQ(readFile(temp / "sub.txt"), "f");
}

TEST_F(WriteFileTest, AModeOptionNeverWidensTheOwnerOnlyPermission) {
    constexpr auto ownerOnly = stdfs::perms::owner_read | stdfs::perms::owner_write;
    stdfs::path script = temp / "run.sh";
    // 511 and 493 are the decimal forms of octal 0777 and 0755; the file still ends up with only
    // owner read and write.
    ASSERT_EQ(error(write(script.string(), bytesOf("#!/bin/sh\n"), R"({"mode":511})")), "ok");
    EXPECT_EQ(stdfs::status(script).permissions() & stdfs::perms::all, ownerOnly);
    // The other options still count beside it.
    ASSERT_EQ(error(write(script.string(), bytesOf("true\n"), R"({"mode":493,"append":true})")), "ok");
    EXPECT_EQ(readFile(script), "#!/bin/sh\ntrue\n");
    EXPECT_EQ(stdfs::status(script).permissions() & stdfs::perms::all, ownerOnly);
}

// Two FIFOs, one with and one without a reader, a bound Unix socket and /dev/null all lie inside
// the scope, so each refusal comes from the file type and not from the scope.
TEST_F(WriteFileTest, OnlyRegularFilesAreWrittenAndTheOpenNeverWaits) {
    stdfs::path lonelyPipe = temp / "lonely.fifo";
    stdfs::path readPipe = temp / "read.fifo";
    stdfs::path socketPath = temp / "s.sock";
    ASSERT_EQ(::mkfifo(lonelyPipe.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(readPipe.c_str(), 0600), 0);
    // Both ends held open by this test, so the pipe opens for writing.
    int reader = ::open(readPipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    int unixSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path plus its terminating NUL must fit in sun_path before strcpy copies it.
    ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(unixSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    auto scope = testing::allowPaths({"$TEMP/**", "/dev/null"});
    for (const stdfs::path& target : {lonelyPipe, readPipe, socketPath, stdfs::path("/dev/null")}) {
        auto outcome = invoke(group, Call{"write_file", bytesOf("x"), {{"path", uriEncode(target.string())}}, scope});
        EXPECT_EQ(error(outcome),
                  "failed to open file at path: " + target.string() + " with error: No such device or address");
    }
    char byte;
    EXPECT_NE(::read(reader, &byte, 1), 1) << "the write reached the pipe";
    // Should a write ever wait on the lonely pipe, a reader lets it end before the runtime stops.
    int release = ::open(lonelyPipe.c_str(), O_RDONLY | O_NONBLOCK);
    ::close(release);
    ::close(reader);
    ::close(unixSocket);
}

TEST_F(WriteFileTest, AFileThatAnotherAccountMadeFirstIsNeitherWrittenNorEmptied) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a file of another account needs root";
    constexpr uid_t kOtherAccount = 65534;  // "nobody"
    const stdfs::path planted = temp / "visit-Ana-2026-12-17.html";
    std::ofstream(planted) << "<script>planted</script>";
    // The file is world-writable, so its ownership is the reason the writes are refused.
    ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);
    ASSERT_EQ(::chown(planted.c_str(), kOtherAccount, kOtherAccount), 0);

    // Both replace and append are tried; the unchanged content afterwards shows that the refusal
    // comes before any truncation.
    for (std::optional<std::string> options : {std::optional<std::string>{}, std::optional<std::string>(R"({"append":true})")}) {
        EXPECT_EQ(error(write(planted.string(), bytesOf("<p>patient</p>"), options)),
                  "failed to open file at path: " + planted.string() + " with error: the file belongs to another user");
    }
    EXPECT_EQ(readFile(planted), "<script>planted</script>");
    struct stat status {};
    ASSERT_EQ(::stat(planted.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kOtherAccount);
}

TEST_F(WriteFileTest, GlobCharactersInTheTemporaryDirectoryNameAreLiteral) {
    // "tmp [1]*?" read as a glob would also match this sibling.
    stdfs::path lookalike = root / "tmp 1xy";
    stdfs::create_directories(lookalike);
    // As a glob, "tmp [1]*?" matches "tmp 1xy": "[1]" takes '1', '*' takes 'x' and '?' takes 'y';
    // the refusal shows that the folder name is compared literally.
    EXPECT_EQ(error(write((lookalike / "a.html").string(), bytesOf("x"))),
              "forbidden path: " + (lookalike / "a.html").string());
    EXPECT_FALSE(stdfs::exists(lookalike / "a.html"));
    stdfs::create_directories(temp / "nested" / "deeper");
    EXPECT_EQ(error(write((temp / "nested" / "deeper" / "a.html").string(), bytesOf("x"))), "ok");
}

TEST_F(WriteFileTest, SymbolicLinksOutOfTheScopeAreRefused) {
    stdfs::path existing = outside / "existing.txt";
    std::ofstream(existing) << "untouched";
    stdfs::create_symlink(existing, temp / "to-existing.html");
    stdfs::create_symlink(outside / "created.txt", temp / "dangling.html");
    stdfs::create_directory_symlink(outside, temp / "to-outside-dir");
    stdfs::create_symlink("../outside/relative.txt", temp / "relative.html");

    // An absolute link to an existing file, a dangling link, a folder link used as a path
    // component and a relative `../` link; each is refused with the path as given, and nothing
    // appears outside.
    for (const char* link : {"to-existing.html", "dangling.html", "to-outside-dir/new.html", "relative.html"}) {
        std::string path = (temp / link).string();
        EXPECT_EQ(error(write(path, bytesOf("payload"))), "forbidden path: " + path) << link;
    }
    EXPECT_EQ(readFile(existing), "untouched");
    EXPECT_FALSE(stdfs::exists(outside / "created.txt"));
    EXPECT_FALSE(stdfs::exists(outside / "new.html"));
    EXPECT_FALSE(stdfs::exists(outside / "relative.txt"));
}

TEST_F(WriteFileTest, LinksWithinTheScopeAreFollowed) {
    // A dangling link to a new file in the temporary directory creates that file.
    stdfs::create_symlink(temp / "target.html", temp / "alias.html");
    ASSERT_EQ(error(write((temp / "alias.html").string(), bytesOf("via link"))), "ok");
    EXPECT_EQ(readFile(temp / "target.html"), "via link");
    // The alias itself stays a link; the content goes to its target.
    EXPECT_TRUE(stdfs::is_symlink(temp / "alias.html"));
}

TEST_F(WriteFileTest, LinksOfOtherUsersInASharedFolderAreNotFollowed) {
    // In a sticky, world-writable folder (as /tmp is), a link that another user planted is
    // not followed, even to a file within the scope; the user's own links are.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link another owner needs root";
    stdfs::path shared = temp / "shared";
    stdfs::create_directory(shared);
    stdfs::permissions(shared, stdfs::perms::all | stdfs::perms::sticky_bit);
    stdfs::create_symlink(temp / "planted.html", shared / "foreign.html");
    // lchown changes the owner of the link itself, not of its target.
    ASSERT_EQ(::lchown((shared / "foreign.html").c_str(), 65534, 65534), 0);
    stdfs::create_symlink(temp / "own.html", shared / "own.html");

    std::string foreign = (shared / "foreign.html").string();
    // The expected text is the OS permission-denied message, and the in-scope target is not
    // created.
    EXPECT_EQ(error(write(foreign, bytesOf("x"))),
              "failed to open file at path: " + foreign + " with error: Permission denied");
    EXPECT_FALSE(stdfs::exists(temp / "planted.html"));
    ASSERT_EQ(error(write((shared / "own.html").string(), bytesOf("y"))), "ok");
    EXPECT_EQ(readFile(temp / "own.html"), "y");
}

TEST_F(WriteFileTest, TemporaryDirectoryReachedThroughALink) {
    stdfs::path linkedTemp = root / "linked-temp";
    stdfs::create_directory_symlink(temp, linkedTemp);
    env.folders.folders[KnownFolder::Temp] = linkedTemp.string() + "/";
    std::string viaLink = (linkedTemp / "page.html").string();
    // New (compared as given) and existing (compared resolved) both match.
    ASSERT_EQ(error(write(viaLink, bytesOf("one"))), "ok");
    ASSERT_EQ(error(write(viaLink, bytesOf("two"))), "ok");
    // The real path, which the registered Temp folder does not spell, also passes, and all three
    // writes reach the same file.
    ASSERT_EQ(error(write((temp / "page.html").string(), bytesOf("three"))), "ok");
    EXPECT_EQ(readFile(temp / "page.html"), "three");
}

TEST(ResolvePath, ResolvesExistingPartAndKeepsTheRest) {
    std::string pattern = (stdfs::temp_directory_path() / "sanelo-resolve-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Canonicalised so the expected strings hold no link that resolvePath would rewrite, such as a
    // linked system temp directory.
    stdfs::path root = stdfs::canonical(pattern);
    stdfs::create_directories(root / "real");
    stdfs::create_directory_symlink(root / "real", root / "link");
    // The existing prefix `link` resolves to `real`, while the missing `new/file.txt` is appended
    // unchanged.
    EXPECT_EQ(resolvePath((root / "link" / "new" / "file.txt").string()).text(),
              (root / "real" / "new" / "file.txt").string());
    EXPECT_EQ(resolvePath((root / "." / "real//x").string()).text(), (root / "real" / "x").string());
    stdfs::remove_all(root);
}

}  // namespace
}  // namespace sanelo::groups::fs
