/*
 * Checks that restart, once set up with a lifecycle that records its calls, answers null
 * synchronously and asks that lifecycle for exactly one restart and no exit.
 */
#include <gtest/gtest.h>

#include "group_harness.hpp"
#include "groups/process/process_group.hpp"

namespace sanelo::groups::process {
namespace {

// Thread contract: used by the test thread only.
class RecordingLifecycle final : public Lifecycle {
public:
    void requestExit() override { calls.push_back("exit"); }
    void requestRestart() override { calls.push_back("restart"); }
    std::vector<std::string> calls;
};

TEST(ProcessGroup, RestartAnswersNullAtOnceAndAsksForTheRestartingExit) {
    testing::GroupTestEnvironment env;
    RecordingLifecycle lifecycle;
    // A separate environment points the group at the recording lifecycle instead of the harness's
    // lifecycle, which ignores requests.
    GroupEnvironment environment{env.context, env.runtimes, env.services, lifecycle};
    CommandGroup group = makeProcessGroup();
    ASSERT_TRUE(group.setup(environment));
    EXPECT_EQ(group.commands.at("restart").execution, ipc::Execution::Sync);

    auto answer = testing::invoke(group, {"restart"});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(std::get<ipc::Json>(*answer).is_null());
    EXPECT_EQ(lifecycle.calls, std::vector<std::string>{"restart"});
}

}  // namespace
}  // namespace sanelo::groups::process
