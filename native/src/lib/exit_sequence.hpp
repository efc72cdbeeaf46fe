// What the program does once its window event loop has ended.
#pragma once

#include <functional>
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
};

// Runs the groups' exit hooks in registration order (databases closed, usage events
// uploaded), then the steps; with a restart requested, starts the program's own executable
// again with its arguments. Answers the process's exit status: the loop's, or 0 after a
// restart, also when starting the new instance failed (that failure is only logged).
// Thread contract: UI thread, once.
int runExitSequence(std::vector<CommandGroup>& groups, const ExitSteps& steps, bool restartRequested,
                    int loopExitCode, platform::Processes& processes);

}  // namespace sanelo
