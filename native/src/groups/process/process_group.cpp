#include "groups/process/process_group.hpp"

namespace sanelo::groups::process {

CommandGroup makeProcessGroup() {
    CommandGroup group;
    group.name = "process";
    return group;
}

}  // namespace sanelo::groups::process
