#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "groups/aptabase/analytics_client.hpp"
#include "ipc/command_group.hpp"

namespace sanelo::groups::aptabase {

// `appKey`: the analytics application key (a build setting); its prefix selects the
// service's region.
CommandGroup makeAptabaseGroup(std::string appKey);

struct AnalyticsSettings {
    std::string appKey;
    // Another intake than the key's region host (tests: a loopback server and its CA).
    std::optional<ServiceAddress> service;
    std::chrono::milliseconds uploadInterval{std::chrono::seconds(60)};
};

CommandGroup makeAptabaseGroup(AnalyticsSettings settings);

}  // namespace sanelo::groups::aptabase
