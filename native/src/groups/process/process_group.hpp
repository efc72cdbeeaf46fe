#pragma once

#include "ipc/command_group.hpp"

namespace sanelo::groups::process {

CommandGroup makeProcessGroup();

}  // namespace sanelo::groups::process
