/*
 * Builds the application command table; its one command, greet, reads a required name and answers
 * synchronously with a JSON greeting string.
 */
#include "lib/app_commands.hpp"

namespace sanelo {
namespace {

struct GreetArgs {
    std::string name;
};

std::expected<GreetArgs, std::string> parseGreet(const ipc::ArgReader& args) {
    auto name = args.required<std::string>("name");
    // The reader's error message is passed through unchanged as the command's failure.
    if (!name) return std::unexpected(name.error());
    return GreetArgs{std::move(*name)};
}

}  // namespace

ipc::CommandTable appCommands() {
    ipc::CommandTable table;
    // A sample command that new application commands can follow.
    table.emplace("greet", ipc::simpleCommand<GreetArgs>(
                               ipc::Execution::Sync, parseGreet,
                               [](GreetArgs args, ipc::CommandContext&) -> ipc::Outcome {
                                   return ipc::Json("Hello, " + args.name + "! You've been greeted from Sanelo.");
                               }));
    return table;
}

}  // namespace sanelo
