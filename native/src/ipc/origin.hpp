// Addresses as the access check sees them: whether a text is a URL at all, and whether it
// belongs to the shell's own pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/access_grant.hpp"

namespace sanelo::ipc {

// The scheme, host and port of an address (lower-case scheme and host; port empty when none).
struct UrlOrigin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const UrlOrigin&) const = default;
};

// nullopt when `text` does not parse as an absolute URL.
std::optional<UrlOrigin> originOf(std::string_view text);

// Local when `address` has the scheme, host and port of `shellOrigin` (the origin the shell
// serves its pages from); anything else, including an address that does not parse, is remote.
config::RequestOrigin classifyOrigin(std::string_view address, std::string_view shellOrigin);

}  // namespace sanelo::ipc
