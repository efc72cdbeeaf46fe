// What the program does once its window event loop has ended.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ipc/command_group.hpp"
#include "platform/services.hpp"

namespace sanelo {

struct ExitSteps {
    // Releases every resource held for the page and hides the windows.
    std::function<void()> releasePage;
    // Ends the runtimes' workers once no hook needs them.
    std::function<void()> stopRuntimes;
    // Writes one line of the report to standard error.
    std::function<void(const std::string&)> log;
    // The UI thread's queue while its loop no longer runs: `ui` posts to it from any thread,
    // `runPostedUntil` runs what is posted, on the UI thread, until its condition holds. With
    // both set, each hook runs on a thread of its own while the UI thread serves the queue, so
    // that answers of commands still running reach the web view from the UI thread.
    platform::UiThread* ui = nullptr;
    std::function<void(const std::function<bool()>& done)> runPostedUntil;
};

// Runs the groups' exit hooks in registration order (databases closed, usage events
// uploaded), then the steps; if `decideRestart` then answers true, starts the program's own
// executable again with its arguments. Answers the process's exit status: the loop's, or 0
// after a restart, also when starting the new instance failed (that failure is only logged).
// Thread contract: UI thread, once.
int runExitSequence(std::vector<CommandGroup>& groups, const ExitSteps& steps,
                    const std::function<bool()>& decideRestart, int loopExitCode, platform::Processes& processes);

// Starts the program's own executable again with its arguments; a failure is only logged.
void startAgain(platform::Processes& processes, const std::function<void(const std::string&)>& log);

// The run's exit and restart requests. While the loop runs, a request asks it to exit and the
// exit sequence restarts the program after its hooks. Once the loop can no longer be asked to
// exit, a restart asked before the exit sequence has decided is taken by that decision; one
// asked before the loop runs or after the decision is done at once by `restartAtOnce` (the
// clean-up, the new instance, the end of the process with status 0).
// Thread contract: thread-safe; `askLoopToExit` and `restartAtOnce` run on the requesting
// thread, outside the lock.
class ExitRequests final : public Lifecycle {
public:
    ExitRequests(std::function<void()> askLoopToExit, std::function<void()> restartAtOnce);

    // The loop is about to run and may be asked to exit from now on.
    void loopStarting();
    // The loop has returned: from now on it can no longer be asked to exit.
    void loopEnded();
    void requestExit() override;
    void requestRestart() override;
    // The exit sequence's decision, taken once: whether a restart was asked. A restart asked
    // after it is done at once.
    bool decideRestart();

private:
    enum class Phase { BeforeLoop, Running, Exiting, Decided };
    std::function<void()> askLoopToExit_;
    std::function<void()> restartAtOnce_;
    std::mutex mutex_;
    Phase phase_ = Phase::BeforeLoop;
    bool restart_ = false;
};

}  // namespace sanelo
