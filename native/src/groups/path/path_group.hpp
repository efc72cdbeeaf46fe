#pragma once

#include "ipc/command_group.hpp"

namespace sanelo::groups::path {

// The built-in `path` group: `resolve_directory` turns a directory code into a folder path.
CommandGroup makePathGroup();

}  // namespace sanelo::groups::path
