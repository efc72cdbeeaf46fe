/*
 * Tests the shutdown path. runExitSequence runs each command group's exit hook in group order,
 * then releasePage, then stopRuntimes, and when the restart predicate returns true it starts the
 * current executable with its current arguments. LoggingProcesses and the ExitRun fixture write
 * every step into one log, so the order can be compared whole. ExitQueue plays the UI thread after
 * its loop has returned, which shows that hooks waiting for posted work finish because the exit
 * drains the queue. The ExitRequests test checks when a restart or exit request asks the running
 * loop, restarts at once, or is left to the exit's decision.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <thread>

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
        // The command line is logged before failure is checked, so a failed start still appears in
        // the log.
        std::string line = "start " + program;
        for (const std::string& a : arguments) line += " " + a;
        log_.push_back(line);
        // Setting failure makes the start fail with that message.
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

// Holds four groups: three whose hooks log "hook <name>", and "path" with no hook, which the
// sequence must skip.
struct ExitRun {
    std::vector<std::string> log;
    LoggingProcesses processes{log};
    std::vector<CommandGroup> groups;
    ExitSteps steps;

    ExitRun() {
        for (const char* name : {"sql", "updater", "aptabase"}) {
            CommandGroup group;
            group.name = name;
            // The hooks capture this, and processes holds a reference to log, so an ExitRun must
            // stay where it was built; the order of the names sets the expected hook order.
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
    // With a restart, starting the program comes last and uses the arguments from
    // currentArguments.
    EXPECT_EQ(runExitSequence(run.groups, run.steps, [] { return true; }, 0, run.processes), 0);
    EXPECT_EQ(run.log, (std::vector<std::string>{"hook sql", "hook updater", "hook aptabase", "release page",
                                                 "stop runtimes", "start /opt/sanelo/sanelo --automation"}));
}

TEST(ExitSequence, EndsWithStatusZeroWhenTheRestartCannotStart) {
    ExitRun run;
    run.processes.failure = "no such file";
    // A failed restart is logged, and the status becomes 0 even though the loop returned 3.
    EXPECT_EQ(runExitSequence(run.groups, run.steps, [] { return true; }, 3, run.processes), 0);
    EXPECT_EQ(run.log.back(), "log failed to restart: no such file");
}

TEST(ExitSequence, WithoutARestartEndsWithTheLoopsStatusAndStartsNothing) {
    ExitRun run;
    // Without a restart, the loop's status is returned unchanged.
    EXPECT_EQ(runExitSequence(run.groups, run.steps, [] { return false; }, 3, run.processes), 3);
    EXPECT_EQ(run.log, (std::vector<std::string>{"hook sql", "hook updater", "hook aptabase", "release page",
                                                 "stop runtimes"}));
}

// The UI thread's queue as the exit sees it once the loop has returned: posts wait until the
// test thread, playing the UI thread, runs them.
// Thread contract: post() from any thread; runUntil() on the test thread.
class ExitQueue final : public platform::UiThread {
public:
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        // Wakes runUntil if it is blocked on an empty queue.
        posted_.notify_all();
    }
    // Checks done before taking each item and blocks while the queue is empty, so it returns only
    // once done holds; if done never holds and nothing more is posted, it waits forever.
    void runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                // The predicate form keeps a spurious wakeup from popping an empty queue.
                posted_.wait(lock, [&] { return !queue_.empty(); });
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            // Runs the work outside the lock, so it can post again without deadlocking.
            work();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
};

TEST(ExitSequence, HooksThatWaitForTheUiThreadEndBecauseItServesItsQueueMeanwhile) {
    ExitRun run;
    ExitQueue queue;
    run.steps.ui = &queue;
    // The exit calls this to serve posted work on the test thread while a hook is waiting.
    run.steps.runPostedUntil = [&](const std::function<bool()>& done) { queue.runUntil(done); };
    const std::thread::id uiThread = std::this_thread::get_id();
    std::vector<bool> answeredOnUi;
    // As a statement still running at exit does: its answer is posted from another thread,
    // and the hook waits until it has been delivered.
    run.groups[0].exit = [&] {
        // The answer must run on the test thread, as uiThread checks, so this hook can only finish
        // if the exit serves the queue there while the hook waits.
        std::promise<void> delivered;
        std::thread statement([&] {
            queue.post([&] {
                answeredOnUi.push_back(std::this_thread::get_id() == uiThread);
                delivered.set_value();
            });
        });
        delivered.get_future().wait();
        statement.join();
        run.log.push_back("hook sql");
    };
    // Posted by a hook and not waited for: still delivered before the exit ends.
    run.groups[2].exit = [&] {
        // The hook does not wait for this post; the second true shows that the exit still ran it
        // before returning.
        queue.post([&] { answeredOnUi.push_back(std::this_thread::get_id() == uiThread); });
        run.log.push_back("hook aptabase");
    };
    EXPECT_EQ(runExitSequence(run.groups, run.steps, [] { return false; }, 0, run.processes), 0);
    EXPECT_EQ(answeredOnUi, (std::vector<bool>{true, true}));
    EXPECT_EQ(run.log, (std::vector<std::string>{"hook sql", "hook updater", "hook aptabase", "release page",
                                                 "stop runtimes"}));
}

TEST(ExitRequests, ARestartTheLoopCanNoLongerTakeHappensAtOnceOrAtTheExitsDecision) {
    struct Case {
        const char* phase;
        std::vector<std::string> calls;
        bool exitRestarts;
    };
    // Before the loop, a restart happens at once. While the loop runs, the loop is asked. Once the
    // loop has ended, the exit's decision carries it. After that decision, the restart happens at
    // once again.
    const std::vector<Case> cases{
        {"before the loop", {"restart at once"}, true},
        {"loop running", {"ask loop"}, true},
        {"exit under way", {}, true},
        {"after the decision", {"restart at once"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        ExitRequests requests([&] { calls.push_back("ask loop"); }, [&] { calls.push_back("restart at once"); });
        const std::string phase = c.phase;
        // Each phase is reached by calling loopStarting and loopEnded as far as it needs, before
        // the restart is requested and the decision read.
        if (phase != "before the loop") requests.loopStarting();
        if (phase == "exit under way" || phase == "after the decision") requests.loopEnded();
        bool decided = false;
        // Here the decision is taken before the request, so it stays false and the late request
        // restarts at once.
        if (phase == "after the decision") decided = requests.decideRestart();
        requests.requestRestart();
        if (phase != "after the decision") decided = requests.decideRestart();
        EXPECT_EQ(calls, c.calls) << phase;
        EXPECT_EQ(decided, c.exitRestarts) << phase;
    }
    // A plain exit asks only the running loop.
    std::vector<std::string> calls;
    ExitRequests requests([&] { calls.push_back("ask loop"); }, [&] { calls.push_back("restart at once"); });
    // requestExit makes no call before the loop or after it has ended, and asks the loop only
    // while it runs; an exit never makes the decision a restart.
    requests.requestExit();
    requests.loopStarting();
    requests.requestExit();
    requests.loopEnded();
    requests.requestExit();
    EXPECT_EQ(calls, std::vector<std::string>{"ask loop"});
    EXPECT_FALSE(requests.decideRestart());
}

}  // namespace
}  // namespace sanelo
