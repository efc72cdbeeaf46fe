/*
 * Runs the opener group's open_url command through the test harness and checks both its answer and
 * the addresses the recording opener received. Each test gets a fresh directory from mkdtemp,
 * holding a folder with a blank in its name and one .html page. That folder is registered as the
 * Temp known folder before the group's setup runs, since mayOpen reads it from there. The open
 * helper turns a refusal into its error text and a success into the dumped JSON, which is "null".
 */
#include "groups/opener/opener_group.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "group_harness.hpp"

namespace sanelo::groups::opener {
namespace {

using testing::Call;
using testing::invoke;

// The grants of open_url: its command scope, then the group's global scope.
ipc::ScopeLists openUrlScope() {
    // The patterns are case-sensitive and cover no ftp or javascript address, which is why those
    // and the upper-case HTTPS row are refused.
    return testing::allowUrls({"file://**", "https://**", "http://**", "mailto:*", "tel:*", "http://*", "https://*"});
}

namespace stdfs = std::filesystem;

// A stand-in temporary directory (its name has a blank) with one print page in it.
class OpenUrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (stdfs::temp_directory_path() / "sanelo-opener-XXXXXX").string();
        // mkdtemp fills in the X characters of the buffer in place, so pattern then names the new
        // directory.
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        root = pattern;
        temp = root / "tmp dir";
        stdfs::create_directories(temp);
        page = (temp / "visit-Ëndrit-2026-12-17.html").string();
        std::ofstream(page) << "<p>visit</p>";
        // The folder is registered with a trailing separator; the page is still accepted, because
        // isOwnPageAddress compares canonical folders.
        env.folders.folders[platform::KnownFolder::Temp] = temp.string() + "/";
        ASSERT_TRUE(group.setup(env.environment));
    }
    void TearDown() override { stdfs::remove_all(root); }
    // Defaults to the scope above, so most rows pass only arguments.
    std::string open(ipc::Json args, ipc::ScopeLists scope = openUrlScope()) {
        auto outcome = invoke(group, Call{"open_url", std::move(args), {}, std::move(scope)});
        if (!outcome) return outcome.error();
        return std::get<ipc::Json>(*outcome).dump();
    }

    testing::GroupTestEnvironment env;
    CommandGroup group = makeOpenerGroup();
    stdfs::path root, temp;
    std::string page;
};

TEST_F(OpenUrlTest, OpensAddressesInScopeAndRefusesTheRest) {
    struct Case {
        ipc::Json args;
        std::string answer;
    };
    const Case cases[] = {
        {{{"url", "file://" + page}}, "null"},
        {{{"url", "http://example.com/a/b?c=1"}}, "null"},
        {{{"url", "https://example.com/"}}, "null"},
        {{{"url", "mailto:ana@example.com"}}, "null"},
        {{{"url", "tel:+38344123456"}}, "null"},
        {{{"url", "ftp://example.com/file.txt"}}, "Not allowed to open url ftp://example.com/file.txt"},
        {{{"url", "javascript:alert(1)"}}, "Not allowed to open url javascript:alert(1)"},
        {{{"url", "HTTPS://example.com/"}}, "Not allowed to open url HTTPS://example.com/"},
        {{{"url", "ftp://example.com/"}, {"with", "firefox"}}, "Not allowed to open url ftp://example.com/ with firefox"},
        // A named program is never started: the address goes to the default handler.
        {{{"url", "https://example.com/"}, {"with", "/tmp/planted.sh"}}, "null"},
        {ipc::Json::object(), "invalid args `url` for command `open_url`: command open_url missing required key url"},
    };
    for (const Case& c : cases) EXPECT_EQ(open(c.args), c.answer) << c.args.dump();

    // Only allowed calls reach the opener, in order; the last entry is the call that named a
    // program, opened as a plain address.
    EXPECT_EQ(env.opener.opened(), (std::vector<std::string>{"file://" + page, "http://example.com/a/b?c=1",
                                                             "https://example.com/", "mailto:ana@example.com",
                                                             "tel:+38344123456", "https://example.com/"}));
}

TEST_F(OpenUrlTest, OfLocalFilesOnlyTheProgramsOwnPagesInItsTemporaryDirectoryAreOpened) {
    const std::string dir = temp.string();
    // The same page with its blank and its non-ASCII letter percent-encoded, which is decoded
    // before the file is checked.
    const std::string encodedPage = "file://" + root.string() + "/tmp%20dir/" +
                                    "visit-%C3%8Bndrit-2026-12-17.html";
    std::ofstream(temp / "launcher.desktop") << "[Desktop Entry]\nExec=/bin/sh\n";
    stdfs::create_directory(temp / "folder.html");
    stdfs::create_symlink("/usr/bin/id", temp / "link.html");
    stdfs::create_directories(temp / "nested");
    std::ofstream(temp / "nested" / "deeper.html") << "x";
    std::ofstream(root / "outside.html") << "x";

    // Each address fails one check: another host or "localhost", no "//", an upper-case scheme, a
    // query or fragment, a folder, a file not ending in ".html", a link, a file below or beside
    // the folder, a missing file, a name that is only the suffix, an encoded "/", or bytes that
    // are not UTF-8.
    const std::vector<std::string> refused = {
        "file:///usr/bin/id",
        "file:///bin/sh",
        "file:///proc/self/exe",
        "file://evilhost/etc/passwd",
        "file://evilhost" + page,
        "file://localhost" + page,
        "file:" + page,
        "FILE://" + page,
        "file://" + page + "?print=1",
        "file://" + page + "#page=2",
        "file://" + dir,
        "file://" + dir + "/",
        "file://" + dir + "/launcher.desktop",
        "file://" + dir + "/folder.html",
        "file://" + dir + "/link.html",
        "file://" + dir + "/nested/deeper.html",
        "file://" + dir + "/missing.html",
        "file://" + dir + "/.html",
        "file://" + root.string() + "/outside.html",
        // An escaped separator makes no new component.
        "file://" + dir + "/..%2Foutside.html",
        "file://" + dir + "/%FF.html",
    };
    // A refusal never reaches the opener, so nothing is recorded.
    for (const std::string& url : refused) EXPECT_EQ(open({{"url", url}}), "Not allowed to open url " + url) << url;
    EXPECT_TRUE(env.opener.opened().empty());

    // The page as the front end names it (its path as it is) and percent-encoded.
    EXPECT_EQ(open({{"url", "file://" + page}}), "null");
    EXPECT_EQ(open({{"url", encodedPage}}), "null");
    EXPECT_EQ(env.opener.opened(), (std::vector<std::string>{"file://" + page, encodedPage}));
}

// Deny entries are checked before allow entries, and a scope made only of path entries allows no
// address.
TEST_F(OpenUrlTest, DenyEntriesWinAndOnlyUrlEntriesCount) {
    ipc::ScopeLists scope = openUrlScope();
    scope.deny.push_back({{"url", "https://tracker.example/**"}});
    EXPECT_EQ(open({{"url", "https://tracker.example/x"}}, scope), "Not allowed to open url https://tracker.example/x");
    EXPECT_EQ(open({{"url", "https://example.com/"}}, scope), "null");
    // A path entry grants no address.
    EXPECT_EQ(open({{"url", "https://example.com/"}}, testing::allowPaths({"**"})),
              "Not allowed to open url https://example.com/");
}

// The opener's error text is returned unchanged as the command's answer.
TEST_F(OpenUrlTest, AnswersTheOpenersFailure) {
    env.opener.failWith("no handler for this address");
    EXPECT_EQ(open({{"url", "https://example.com/"}}), "no handler for this address");
}

}  // namespace
}  // namespace sanelo::groups::opener
