#include <gtest/gtest.h>

#include "lib/exit_sequence.hpp"

namespace sanelo {
namespace {

// Writes every step into one shared log, so the test sees their order.
// Thread contract: used by the test thread only.
class LoggingProcesses final : public platform::Processes {
public:
    explicit LoggingProcesses(std::vector<std::string>& log) : log_(log) {}
    std::expected<void, std::string> spawnDetached(const std::string& program,
                                                   const std::vector<std::string>& arguments) override {
        std::string line = "start " + program;
        for (const std::string& a : arguments) line += " " + a;
        log_.push_back(line);
        if (failure) return std::unexpected(*failure);
        return {};
    }
    std::expected<std::filesystem::path, std::string> currentExecutable() const override {
        return std::filesystem::path("/opt/sanelo/sanelo");
    }
    std::vector<std::string> currentArguments() const override { return {"--automation"}; }
    std::optional<std::string> failure;

private:
    std::vector<std::string>& log_;
};

struct ExitRun {
    std::vector<std::string> log;
    LoggingProcesses processes{log};
    std::vector<CommandGroup> groups;
    ExitSteps steps;

    ExitRun() {
        for (const char* name : {"sql", "updater", "aptabase"}) {
            CommandGroup group;
            group.name = name;
            group.exit = [this, name] { log.push_back(std::string("hook ") + name); };
            groups.push_back(std::move(group));
        }
        groups.push_back(CommandGroup{"path"});  // no hook
        steps.releasePage = [this] { log.push_back("release page"); };
        steps.stopRuntimes = [this] { log.push_back("stop runtimes"); };
        steps.log = [this](const std::string& line) { log.push_back("log " + line); };
    }
};

TEST(ExitSequence, RunsTheHooksBeforeTheRestartStartsTheProgramAgain) {
    ExitRun run;
    EXPECT_EQ(runExitSequence(run.groups, run.steps, true, 0, run.processes), 0);
    EXPECT_EQ(run.log, (std::vector<std::string>{"hook sql", "hook updater", "hook aptabase", "release page",
                                                 "stop runtimes", "start /opt/sanelo/sanelo --automation"}));
}

TEST(ExitSequence, EndsWithStatusZeroWhenTheRestartCannotStart) {
    ExitRun run;
    run.processes.failure = "no such file";
    EXPECT_EQ(runExitSequence(run.groups, run.steps, true, 3, run.processes), 0);
    EXPECT_EQ(run.log.back(), "log failed to restart: no such file");
}

TEST(ExitSequence, WithoutARestartEndsWithTheLoopsStatusAndStartsNothing) {
    ExitRun run;
    EXPECT_EQ(runExitSequence(run.groups, run.steps, false, 3, run.processes), 3);
    EXPECT_EQ(run.log, (std::vector<std::string>{"hook sql", "hook updater", "hook aptabase", "release page",
                                                 "stop runtimes"}));
}

}  // namespace
}  // namespace sanelo
