#pragma once

#include "lib/command_group.hpp"

namespace sanelo::groups::fs {

CommandGroup makeFsGroup();

}  // namespace sanelo::groups::fs
