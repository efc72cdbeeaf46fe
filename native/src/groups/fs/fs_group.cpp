#include "groups/fs/fs_group.hpp"

namespace sanelo::groups::fs {

CommandGroup makeFsGroup() {
    CommandGroup group;
    group.name = "fs";
    return group;
}

}  // namespace sanelo::groups::fs
