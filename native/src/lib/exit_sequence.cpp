#include "lib/exit_sequence.hpp"

#include <system_error>
#include <thread>

namespace sanelo {
namespace {

// Runs `hook` on a thread of its own while this thread, the UI thread, runs the work posted
// to it; without a thread to spare (or without the queue) the hook runs here.
void runHook(const std::function<void()>& hook, const ExitSteps& steps) {
    if (!steps.ui || !steps.runPostedUntil) {
        hook();
        return;
    }
    // Set by work posted after the hook, so everything the hook posted has run before it.
    bool finished = false;
    std::thread helper;
    try {
        helper = std::thread([&] {
            hook();
            steps.ui->post([&finished] { finished = true; });
        });
    } catch (const std::system_error&) {
        hook();
        return;
    }
    steps.runPostedUntil([&finished] { return finished; });
    helper.join();
}

// Runs what is posted to the UI thread so far.
void runPosted(const ExitSteps& steps) {
    runHook([] {}, steps);
}

}  // namespace

int runExitSequence(std::vector<CommandGroup>& groups, const ExitSteps& steps,
                    const std::function<bool()>& decideRestart, int loopExitCode, platform::Processes& processes) {
    for (CommandGroup& group : groups)
        if (group.exit) runHook(group.exit, steps);
    if (steps.releasePage) steps.releasePage();
    if (steps.stopRuntimes) steps.stopRuntimes();
    // Answers the last tasks posted before their runtime stopped.
    runPosted(steps);
    if (!decideRestart()) return loopExitCode;
    startAgain(processes, steps.log);
    return 0;
}

void startAgain(platform::Processes& processes, const std::function<void(const std::string&)>& log) {
    auto executable = processes.currentExecutable();
    auto restarted = executable ? processes.spawnDetached(executable->string(), processes.currentArguments())
                                : std::expected<void, std::string>(std::unexpected(executable.error()));
    if (!restarted && log) log("failed to restart: " + restarted.error());
}

ExitRequests::ExitRequests(std::function<void()> askLoopToExit, std::function<void()> restartAtOnce)
    : askLoopToExit_(std::move(askLoopToExit)), restartAtOnce_(std::move(restartAtOnce)) {}

void ExitRequests::loopStarting() {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::BeforeLoop) phase_ = Phase::Running;
}

void ExitRequests::loopEnded() {
    std::lock_guard lock(mutex_);
    phase_ = Phase::Exiting;
}

void ExitRequests::requestExit() {
    std::unique_lock lock(mutex_);
    if (phase_ != Phase::Running) return;  // not running, or already ending
    lock.unlock();
    askLoopToExit_();
}

void ExitRequests::requestRestart() {
    std::unique_lock lock(mutex_);
    restart_ = true;
    const Phase phase = phase_;
    lock.unlock();
    switch (phase) {
        case Phase::Running: askLoopToExit_(); return;
        case Phase::Exiting: return;  // the exit sequence's decision takes it
        case Phase::BeforeLoop:
        case Phase::Decided: restartAtOnce_(); return;
    }
}

bool ExitRequests::decideRestart() {
    std::lock_guard lock(mutex_);
    phase_ = Phase::Decided;
    return restart_;
}

}  // namespace sanelo
