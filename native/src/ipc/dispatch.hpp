// The dispatch shared by both transports: invoke-key check, access check, routing to the
// command group or application command, and where the command runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/access_grant.hpp"
#include "ipc/channel.hpp"
#include "ipc/origin.hpp"
#include "ipc/request.hpp"
#include "ipc/command_group.hpp"

namespace sanelo::ipc {

struct DispatchSetup {
    std::string invokeKey;
    const config::AccessGrant* access = nullptr;
    // Looked up at call time: groups may be registered after the dispatcher is made.
    const std::vector<CommandGroup>* groups = nullptr;
    const CommandTable* appCommands = nullptr;
    // Further bare commands, consulted after `appCommands` (test builds only).
    const CommandTable* extraAppCommands = nullptr;
    Runtimes* runtimes = nullptr;
    std::shared_ptr<ChannelService> channels;
    // The origins the shell serves itself (pages, bridge); only these count as local.
    std::vector<std::string> shellOrigins;
};

enum class DispatchResult {
    // The responder has been or will be called.
    Dispatched,
    // The invoke key did not match: nothing answers the call.
    Dropped,
};

// Thread contract: dispatch() on the UI thread; the responder may be called from any thread.
class Dispatcher {
public:
    explicit Dispatcher(DispatchSetup setup);

    DispatchResult dispatch(IpcCall call, const CallSite& site, const Responder& responder) const;

private:
    void run(const CommandSpec& spec, std::string command, IpcCall& call, const CallSite& site,
             ScopeLists scope, const Responder& responder) const;

    DispatchSetup setup_;
    OriginClassifier origins_;
};

}  // namespace sanelo::ipc
