#include "groups/opener/opener_group.hpp"

#include <gtest/gtest.h>

#include "group_harness.hpp"

namespace sanelo::groups::opener {
namespace {

using testing::Call;
using testing::invoke;

// The grants of open_url: its command scope, then the group's global scope.
ipc::ScopeLists openUrlScope() {
    return testing::allowUrls({"file://**", "https://**", "http://**", "mailto:*", "tel:*", "http://*", "https://*"});
}

class OpenUrlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(group.setup(env.environment)); }
    std::string open(ipc::Json args, ipc::ScopeLists scope = openUrlScope()) {
        auto outcome = invoke(group, Call{"open_url", std::move(args), {}, std::move(scope)});
        if (!outcome) return outcome.error();
        return std::get<ipc::Json>(*outcome).dump();
    }

    testing::GroupTestEnvironment env;
    CommandGroup group = makeOpenerGroup();
};

TEST_F(OpenUrlTest, OpensAddressesInScopeAndRefusesTheRest) {
    struct Case {
        ipc::Json args;
        std::string answer;
    };
    const Case cases[] = {
        {{{"url", "file:///tmp/visit%2012.html"}}, "null"},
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

    EXPECT_EQ(env.opener.opened(), (std::vector<std::string>{"file:///tmp/visit%2012.html", "http://example.com/a/b?c=1",
                                                             "https://example.com/", "mailto:ana@example.com",
                                                             "tel:+38344123456", "https://example.com/"}));
}

TEST_F(OpenUrlTest, DenyEntriesWinAndOnlyUrlEntriesCount) {
    ipc::ScopeLists scope = openUrlScope();
    scope.deny.push_back({{"url", "https://tracker.example/**"}});
    EXPECT_EQ(open({{"url", "https://tracker.example/x"}}, scope), "Not allowed to open url https://tracker.example/x");
    EXPECT_EQ(open({{"url", "https://example.com/"}}, scope), "null");
    // A path entry grants no address.
    EXPECT_EQ(open({{"url", "https://example.com/"}}, testing::allowPaths({"**"})),
              "Not allowed to open url https://example.com/");
}

TEST_F(OpenUrlTest, AnswersTheOpenersFailure) {
    env.opener.failWith("no handler for this address");
    EXPECT_EQ(open({{"url", "https://example.com/"}}), "no handler for this address");
}

}  // namespace
}  // namespace sanelo::groups::opener
