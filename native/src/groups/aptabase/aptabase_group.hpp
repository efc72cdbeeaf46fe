#pragma once

#include <string>

#include "lib/command_group.hpp"

namespace sanelo::groups::aptabase {

// `appKey`: the analytics application key (a build setting).
CommandGroup makeAptabaseGroup(std::string appKey);

}  // namespace sanelo::groups::aptabase
