#include "lib/exit_sequence.hpp"

namespace sanelo {

int runExitSequence(std::vector<CommandGroup>& groups, const ExitSteps& steps, bool restartRequested,
                    int loopExitCode, platform::Processes& processes) {
    for (CommandGroup& group : groups)
        if (group.exit) group.exit();
    if (steps.releasePage) steps.releasePage();
    if (steps.stopRuntimes) steps.stopRuntimes();
    if (!restartRequested) return loopExitCode;

    auto executable = processes.currentExecutable();
    auto restarted = executable ? processes.spawnDetached(executable->string(), processes.currentArguments())
                                : std::expected<void, std::string>(std::unexpected(executable.error()));
    if (!restarted && steps.log) steps.log("failed to restart: " + restarted.error());
    return 0;
}

}  // namespace sanelo
