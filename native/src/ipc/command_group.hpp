// A command group: a named table of commands with optional page scripts, a set-up run when
// the application is built and an exit hook run when the window event loop has ended.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "ipc/command.hpp"
#include "core/runtime.hpp"
#include "platform/services.hpp"

namespace sanelo {

// Ends the run through the normal exit sequence.
// Thread contract: thread-safe.
class Lifecycle {
public:
    virtual ~Lifecycle() = default;
    // Closes the window loop; the exit hooks run, then the process ends with status 0.
    virtual void requestExit() = 0;
    // Like requestExit, and the program is started again once the exit hooks have run.
    virtual void requestRestart() = 0;
};

// What a group's set-up may keep references to: everything here lives until the process ends.
struct GroupEnvironment {
    const config::AppContext& context;
    Runtimes& runtimes;
    platform::Services& services;
    Lifecycle& lifecycle;
};

struct CommandGroup {
    std::string name;
    ipc::CommandTable commands;
    // Scripts run in every page before the page's own script, after the bridge scripts.
    std::vector<std::string> pageScripts;
    // Runs on the UI thread while the application is built; an error is fatal.
    std::function<std::expected<void, std::string>(GroupEnvironment&)> setup;
    // Runs after the window has closed, on a thread of its own while the UI thread waits for it
    // and serves what is posted to it meanwhile; blocks until the group is done.
    std::function<void()> exit;
};

}  // namespace sanelo
