#include "groups/aptabase/aptabase_group.hpp"

namespace sanelo::groups::aptabase {

CommandGroup makeAptabaseGroup(std::string) {
    CommandGroup group;
    group.name = "aptabase";
    return group;
}

}  // namespace sanelo::groups::aptabase
