#pragma once

#include "lib/command_group.hpp"

namespace sanelo::groups::updater {

CommandGroup makeUpdaterGroup();

}  // namespace sanelo::groups::updater
