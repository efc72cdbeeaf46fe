#include "groups/process/process_group.hpp"

#include <memory>

namespace sanelo::groups::process {
namespace {

struct NoArgs {};

}  // namespace

CommandGroup makeProcessGroup() {
    // Set by the set-up, before any page can call.
    auto lifecycle = std::make_shared<Lifecycle*>(nullptr);

    CommandGroup group;
    group.name = "process";
    // Answers null at once; the exit hooks (databases closed, usage events uploaded) run when
    // the loop has ended, and then the program starts itself again.
    group.commands.emplace(
        "restart", ipc::simpleCommand<NoArgs>(
                       ipc::Execution::Sync, [](const ipc::ArgReader&) -> std::expected<NoArgs, std::string> { return NoArgs{}; },
                       [lifecycle](NoArgs, ipc::CommandContext&) -> ipc::Outcome {
                           if (*lifecycle) (*lifecycle)->requestRestart();
                           return ipc::Json(nullptr);
                       }));
    group.setup = [lifecycle](GroupEnvironment& env) -> std::expected<void, std::string> {
        *lifecycle = &env.lifecycle;
        return {};
    };
    return group;
}

}  // namespace sanelo::groups::process
