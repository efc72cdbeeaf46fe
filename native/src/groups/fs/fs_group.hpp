#pragma once

#include "ipc/command_group.hpp"

namespace sanelo::groups::fs {

// The `fs` group: `write_file` writes the request body to a file within the request's scope.
CommandGroup makeFsGroup();

}  // namespace sanelo::groups::fs
