// Addresses as the access check sees them: whether a text is a URL at all, and whether it
// belongs to the shell's own pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Sorts the address a call came from. Local when `address` has the scheme and host of one of
// `shellOrigins`, the origins whose scheme the shell serves itself (its pages' and its
// bridge's); the port plays no part, since a custom scheme's handler answers whatever port an
// address names. Anything else, including an address that does not parse, is remote. The
// shell origins are parsed once, here.
// Thread contract: immutable after construction; any thread.
class OriginClassifier {
public:
    explicit OriginClassifier(const std::vector<std::string>& shellOrigins);
    // `parsed`: the address already parsed by the caller, if it was.
    config::RequestOrigin classify(std::string_view address, const std::optional<UrlOrigin>& parsed) const;
    config::RequestOrigin classify(std::string_view address) const { return classify(address, originOf(address)); }

private:
    std::vector<UrlOrigin> shell_;
};

}  // namespace sanelo::ipc
