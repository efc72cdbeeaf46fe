#pragma once

#include "ipc/command_group.hpp"

namespace sanelo::groups::updater {

CommandGroup makeUpdaterGroup();

}  // namespace sanelo::groups::updater
