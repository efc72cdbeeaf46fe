/*
 * Checks each IPC call's invoke key, then, for "plugin:" commands, the access grant, and routes
 * the call to the channel fetch, a command group's table or the application tables. Only a key
 * mismatch leaves the call unanswered; every other path calls the responder, either with a
 * rejection here or through run. run prepares the arguments, then runs the work inline or on the
 * command runtime. The groups vector is read on each call, so groups registered after construction
 * are found.
 */
#include "ipc/dispatch.hpp"

#include <sodium.h>

#include <cstdio>
#include <exception>

#include "ipc/origin.hpp"

namespace sanelo::ipc {
namespace {

// The length check comes first because sodium_memcmp compares a fixed count of bytes; for equal
// lengths its time does not depend on where the bytes differ.
bool sameKey(const std::string& given, const std::string& expected) {
    return given.size() == expected.size() && sodium_memcmp(given.data(), expected.data(), given.size()) == 0;
}

// A null list finds nothing; with duplicate names the first group in the vector wins.
const CommandGroup* findGroup(const std::vector<CommandGroup>* groups, std::string_view name) {
    if (!groups) return nullptr;
    for (const CommandGroup& group : *groups)
        if (group.name == name) return &group;
    return nullptr;
}

const CommandSpec* findCommand(const CommandTable* table, const std::string& name) {
    if (!table) return nullptr;
    auto found = table->find(name);
    return found == table->end() ? nullptr : &found->second;
}

// Runs a command's work; a command that throws answers with the exception's text instead of
// taking the thread down.
void runGuarded(const std::function<void(CommandContext&)>& work, CommandContext& context) {
    try {
        work(context);
    } catch (const std::exception& error) {
        context.responder.reject(error.what());
    } catch (...) {
        context.responder.reject("the command failed");
    }
}

}  // namespace

Dispatcher::Dispatcher(DispatchSetup setup) : setup_(std::move(setup)), origins_(setup_.shellOrigins) {}

DispatchResult Dispatcher::dispatch(IpcCall call, const CallSite& site, const Responder& responder) const {
    if (!sameKey(call.invokeKey, setup_.invokeKey)) {
        std::fputs("sanelo: invoke key mismatch; the IPC call was dropped\n", stderr);
        std::fflush(stderr);
        return DispatchResult::Dropped;
    }

    const std::string key = call.command;
    std::optional<std::vector<config::CommandGrant>> grants;
    // The origin is classified against the shell's own origins, using the parsed form when the
    // call carries one; a denial still counts as Dispatched because the responder has answered.
    if (key.starts_with("plugin:")) {
        grants = setup_.access->checkCommand(key, site.windowLabel, site.webviewLabel,
                                             call.parsedOrigin ? origins_.classify(call.origin, call.parsedOrigin)
                                                               : origins_.classify(call.origin));
        if (!grants) {
            responder.reject(config::notAllowedText(key));
            return DispatchResult::Dispatched;
        }
    }

    if (key == config::kChannelFetchCommand) {
        responder.respond(setup_.channels->fetch(call.headers));
        return DispatchResult::Dispatched;
    }

    if (key.starts_with("plugin:")) {
        // Example: "plugin:sql|execute" gives rest "sql|execute", group "sql" and command
        // "execute"; with no bar the command name is empty.
        const std::string_view rest = std::string_view(key).substr(7);
        const std::size_t bar = rest.find('|');
        const std::string groupName(rest.substr(0, bar));
        const std::string command(bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1));
        const CommandGroup* group = findGroup(setup_.groups, groupName);
        if (!group) {
            responder.reject("plugin " + groupName + " not found");
            return DispatchResult::Dispatched;
        }
        const CommandSpec* spec = findCommand(&group->commands, command);
        if (!spec) {
            responder.reject("Command " + command + " not found");
            return DispatchResult::Dispatched;
        }
        // grants holds a value here because this branch is only reached when the access check
        // above passed.
        run(*spec, command, call, site, setup_.access->effectiveScope(*grants, groupName), responder);
        return DispatchResult::Dispatched;
    }

    // The main table is searched first, so a name in both tables runs the appCommands entry.
    const CommandSpec* spec = findCommand(setup_.appCommands, key);
    if (!spec) spec = findCommand(setup_.extraAppCommands, key);
    if (!spec) {
        responder.reject("Command " + key + " not found");
        return DispatchResult::Dispatched;
    }
    run(*spec, key, call, site, {}, responder);
    return DispatchResult::Dispatched;
}

void Dispatcher::run(const CommandSpec& spec, std::string command, IpcCall& call, const CallSite& site,
                     ScopeLists scope, const Responder& responder) const {
    // This error stands when the spec has no prepare step.
    std::expected<std::function<void(CommandContext&)>, std::string> work =
        std::unexpected(std::string("the command has no handler"));
    try {
        ArgReader reader(command, call.body, site);
        // A too-deep argument is rejected before prepare is called, and an exception from the
        // reader or prepare becomes a rejection.
        if (call.tooDeepArgument) work = std::unexpected(reader.invalidArgs(*call.tooDeepArgument, tooDeepCause()));
        else if (spec.prepare) work = spec.prepare(reader);
    } catch (const std::exception& error) {
        work = std::unexpected(std::string(error.what()));
    }
    if (!work) {
        responder.reject(std::move(work.error()));
        return;
    }

    // The call's headers are moved out; call is not read after this point.
    CommandContext context{std::move(command), std::move(call.headers), std::move(scope), site, responder};
    if (spec.execution == Execution::Sync) {
        runGuarded(*work, context);
        return;
    }
    // Any execution mode other than Sync moves the work and context into a task on the command
    // runtime, where runGuarded still turns exceptions into rejections.
    setup_.runtimes->command().spawn(
        [work = std::move(*work), context = std::move(context)]() mutable { runGuarded(work, context); });
}

}  // namespace sanelo::ipc
