#include "groups/updater/updater_group.hpp"

namespace sanelo::groups::updater {

CommandGroup makeUpdaterGroup() {
    CommandGroup group;
    group.name = "updater";
    return group;
}

}  // namespace sanelo::groups::updater
