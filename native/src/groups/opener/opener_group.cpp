#include "groups/opener/opener_group.hpp"

namespace sanelo::groups::opener {

CommandGroup makeOpenerGroup() {
    CommandGroup group;
    group.name = "opener";
    return group;
}

}  // namespace sanelo::groups::opener
