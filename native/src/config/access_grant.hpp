// The capability of the window `main` and the resolved table of allowed commands.
#pragma once

#include <string>
#include <vector>

namespace sanelo::config {

// One capability as declared in the configuration.
struct CapabilityDeclaration {
    std::string identifier;
    std::string description;
    bool localOnly = true;
    std::vector<std::string> windows;
    std::vector<std::string> permissions;
};

// The resolved access-control table.
struct AccessGrant {};

CapabilityDeclaration mainCapability();
AccessGrant resolveAccessGrant(const std::vector<CapabilityDeclaration>& capabilities);

}  // namespace sanelo::config
