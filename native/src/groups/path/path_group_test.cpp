/*
 * Tests resolve_directory through the harness's invoke, with fake known folders for Temp, Config,
 * Data and Home and the harness's fixed executable path, so every other user folder is missing.
 * Each case compares one text: the resolved path, or "error: " followed by the failure text.
 */
#include "groups/path/path_group.hpp"

#include <gtest/gtest.h>

#include "group_harness.hpp"

namespace sanelo::groups::path {
namespace {

using platform::KnownFolder;
using testing::Call;
using testing::invoke;

class ResolveDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.folders.folders = {
            {KnownFolder::Temp, "/var/tmp/user 1/"},
            {KnownFolder::Config, "/home/ana/.config"},
            {KnownFolder::Data, "/home/ana/.local/share"},
            {KnownFolder::Home, "/home/ana"},
        };
        // The set-up must run before any call; without it, every code would answer the
        // unknown-path text.
        ASSERT_TRUE(group.setup(env.environment));
    }
    ipc::Outcome resolve(ipc::Json args) { return invoke(group, Call{"resolve_directory", std::move(args)}); }
    std::string resolved(ipc::Json args) {
        auto outcome = resolve(std::move(args));
        // Prefixing errors lets success and failure cases share one expected string column.
        if (!outcome) return "error: " + outcome.error();
        return std::get<ipc::Json>(*outcome).get<std::string>();
    }

    testing::GroupTestEnvironment env;
    CommandGroup group = makePathGroup();
};

TEST_F(ResolveDirectoryTest, ResolvesDirectoryCodes) {
    struct Case {
        ipc::Json args;
        std::string expected;
    };
    const Case cases[] = {
        {{{"directory", 12}}, "/var/tmp/user 1/"},
        {{{"directory", 12}, {"path", "visit-7.html"}}, "/var/tmp/user 1/visit-7.html"},
        {{{"directory", 12}, {"path", nullptr}}, "/var/tmp/user 1/"},
        {{{"directory", 3}}, "/home/ana/.config"},
        {{{"directory", 13}}, "/home/ana/.config/app.sanelo.test"},
        {{{"directory", 14}, {"path", "db/patients.db"}}, "/home/ana/.local/share/app.sanelo.test/db/patients.db"},
        {{{"directory", 17}}, "/home/ana/.local/share/app.sanelo.test/logs"},
        {{{"directory", 11}}, "/opt/sanelo/bin"},
        {{{"directory", 21}}, "/home/ana"},
        // A folder this user does not have.
        {{{"directory", 7}}, "error: unknown path"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolved(c.args), c.expected) << c.args.dump();
}

TEST_F(ResolveDirectoryTest, RejectsUnknownCodesAndBadArgumentsWithTheArgumentError) {
    struct Case {
        ipc::Json args;
        std::string expected;
    };
    // 0 and 24 fall just outside the range 1 to 23. The string "12" shows that codes are not
    // converted from text, and a bad path fails even with a valid code.
    const Case cases[] = {
        {{{"directory", 0}},
         "error: invalid args `directory` for command `resolve_directory`: invalid value: integer `0`, expected a "
         "directory code from 1 to 23"},
        {{{"directory", 24}},
         "error: invalid args `directory` for command `resolve_directory`: invalid value: integer `24`, expected a "
         "directory code from 1 to 23"},
        {ipc::Json::object(),
         "error: invalid args `directory` for command `resolve_directory`: command resolve_directory missing "
         "required key directory"},
        {{{"directory", "12"}},
         "error: invalid args `directory` for command `resolve_directory`: invalid type: string \"12\", expected an "
         "integer"},
        {{{"directory", 12}, {"path", 5}},
         "error: invalid args `path` for command `resolve_directory`: invalid type: integer `5`, expected a string"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolved(c.args), c.expected) << c.args.dump();
}

}  // namespace
}  // namespace sanelo::groups::path
