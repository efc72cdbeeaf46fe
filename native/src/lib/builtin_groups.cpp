/*
 * Assembles the built-in command groups in a fixed order, placing the caller's resources group
 * sixth.
 */
#include "lib/builtin_groups.hpp"

#include "groups/path/path_group.hpp"

namespace sanelo {
namespace {

// Only the name is set, so the group keeps default members and serves no commands.
CommandGroup emptyGroup(std::string name) {
    CommandGroup group;
    group.name = std::move(name);
    return group;
}

}  // namespace

std::vector<CommandGroup> builtinGroups(CommandGroup resources) {
    std::vector<CommandGroup> groups;
    groups.push_back(groups::path::makePathGroup());
    groups.push_back(emptyGroup("event"));
    groups.push_back(emptyGroup("window"));
    groups.push_back(emptyGroup("webview"));
    groups.push_back(emptyGroup("app"));
    groups.push_back(std::move(resources));
    groups.push_back(emptyGroup("image"));
    groups.push_back(emptyGroup("menu"));
    return groups;
}

}  // namespace sanelo
