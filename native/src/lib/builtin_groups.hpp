#pragma once

#include <vector>

#include "ipc/command_group.hpp"

namespace sanelo {

// The built-in groups in registration order: path, event, window, webview, app, resources,
// image, menu. Only path and resources serve commands; the others answer every command as
// not found.
std::vector<CommandGroup> builtinGroups(CommandGroup resources);

}  // namespace sanelo
