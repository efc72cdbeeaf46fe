#pragma once

#include "lib/command_group.hpp"

namespace sanelo::groups::sql {

CommandGroup makeSqlGroup();

}  // namespace sanelo::groups::sql
