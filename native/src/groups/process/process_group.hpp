// The `process` group: `restart` ends the program through its normal exit and starts it again.
#pragma once

#include "ipc/command_group.hpp"

namespace sanelo::groups::process {

CommandGroup makeProcessGroup();

}  // namespace sanelo::groups::process
