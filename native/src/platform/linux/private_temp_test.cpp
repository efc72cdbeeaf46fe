/*
 * Tests PrivateTempFolder::find against folders made under a fresh mkdtemp root with chosen modes
 * and owners. SetUp makes the root and TearDown removes it. Each test uses one finder named
 * "sanelo", so the fallback it remembers carries across calls within that test.
 */
#include "platform/linux/private_temp.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace sanelo::platform::linux_host {
namespace {

namespace fs = std::filesystem;

// An account other than the one running the test ("nobody").
constexpr uid_t kOtherAccount = 65534;

class PrivateTempTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sanelo-private-temp-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    // A folder under the test's root with exactly `mode`.
    fs::path folder(const std::string& name, mode_t mode) {
        const fs::path made = root / name;
        // mkdir's mode is masked by the umask, so chmod afterwards sets the exact bits, including
        // the sticky bit in 01777.
        EXPECT_EQ(::mkdir(made.c_str(), 0700), 0);
        EXPECT_EQ(::chmod(made.c_str(), mode), 0);
        return made;
    }
    static struct stat statusOf(const fs::path& path) {
        struct stat status {};
        // lstat, not stat, so a link at the path is reported as a link rather than as its target.
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status;
    }
    // The path find is expected to make: the shared folder, then "sanelo-" and the effective user
    // id, ending with a separator.
    std::string own(const fs::path& shared) const { return (shared / ("sanelo-" + std::to_string(::geteuid()))).string() + "/"; }

    fs::path root;
    PrivateTempFolder temp{"sanelo"};
};

TEST_F(PrivateTempTest, AnUnsharedFolderOfTheUserIsUsedAsItIs) {
    // 0755 still counts as unshared, because only group or other write bits make a folder shared.
    for (mode_t mode : {0700, 0755}) {
        const fs::path mine = folder("mine-" + std::to_string(mode), mode);
        EXPECT_EQ(temp.find(mine), mine.string() + "/");
        EXPECT_EQ(temp.find(mine.string() + "/"), mine.string() + "/");
    }
}

TEST_F(PrivateTempTest, ASharedFolderGetsAFolderOfTheUsersOwnWithMode0700) {
    for (mode_t mode : {01777, 0777, 0775}) {
        SCOPED_TRACE(mode);
        const fs::path shared = folder("shared-" + std::to_string(mode), mode);
        auto found = temp.find(shared);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->string(), own(shared));
        const struct stat status = statusOf(*found);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_uid, ::geteuid());
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        // Found again as it is.
        EXPECT_EQ(temp.find(shared), found);
    }

    // A folder of the user's that was left wider is narrowed; a link in its place is not used.
    const fs::path shared = folder("shared-again", 01777);
    ASSERT_EQ(::mkdir(own(shared).c_str(), 0755), 0);
    EXPECT_EQ(temp.find(shared)->string(), own(shared));
    EXPECT_EQ(statusOf(own(shared)).st_mode & 07777, 0700u);

    const fs::path linked = folder("shared-with-link", 01777);
    const fs::path elsewhere = folder("elsewhere", 0700);
    // The link takes the per-user name, so opening it with O_NOFOLLOW fails and find falls back to
    // a random mkdtemp folder named with that name and a dash.
    fs::create_directory_symlink(elsewhere, fs::path(own(linked)).parent_path());
    auto found = temp.find(linked);
    ASSERT_TRUE(found);
    EXPECT_NE(found->string(), own(linked));
    EXPECT_TRUE(found->string().starts_with(own(linked).substr(0, own(linked).size() - 1) + "-")) << *found;
    EXPECT_EQ(statusOf(*found).st_mode & 07777, 0700u);
}

TEST_F(PrivateTempTest, ANameHeldByAnotherAccountGivesOneNewFolderForTheRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a folder of another account needs root";
    const fs::path shared = folder("shared", 01777);
    ASSERT_EQ(::mkdir(own(shared).c_str(), 0777), 0);
    // The folder keeps the expected name but belongs to another account, so the ownership check
    // fails for it.
    ASSERT_EQ(::chown(own(shared).c_str(), kOtherAccount, kOtherAccount), 0);

    auto found = temp.find(shared);
    ASSERT_TRUE(found);
    EXPECT_NE(found->string(), own(shared));
    const struct stat status = statusOf(*found);
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    // The second call returns the remembered fallback instead of making another random folder.
    EXPECT_EQ(temp.find(shared), found);
    // The other account's folder is left as it was.
    EXPECT_EQ(statusOf(own(shared)).st_uid, kOtherAccount);
}

}  // namespace
}  // namespace sanelo::platform::linux_host
