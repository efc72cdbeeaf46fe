#pragma once

#include "lib/command_group.hpp"

namespace sanelo::groups::process {

CommandGroup makeProcessGroup();

}  // namespace sanelo::groups::process
