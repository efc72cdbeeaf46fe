#include "config/access_grant.hpp"

namespace sanelo::config {

CapabilityDeclaration mainCapability() {
    return CapabilityDeclaration{"main-capability", "", true, {"main"}, {}};
}

AccessGrant resolveAccessGrant(const std::vector<CapabilityDeclaration>&) { return {}; }

}  // namespace sanelo::config
