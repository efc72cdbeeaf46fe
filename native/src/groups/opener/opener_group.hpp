#pragma once

#include "lib/command_group.hpp"

namespace sanelo::groups::opener {

CommandGroup makeOpenerGroup();

}  // namespace sanelo::groups::opener
