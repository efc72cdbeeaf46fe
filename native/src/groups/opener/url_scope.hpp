// Which addresses the opener may open: the request's allow and deny lists of {"url": glob}
// entries, matched against the whole address text.
#pragma once

#include <string_view>
#include <vector>

#include "groups/fs/glob.hpp"
#include "ipc/command.hpp"

namespace sanelo::groups::opener {

// Thread contract: immutable after construction; share freely.
class UrlScope {
public:
    explicit UrlScope(const ipc::ScopeLists& lists);
    // Refused when a deny pattern matches, allowed when an allow pattern matches.
    bool allows(std::string_view url) const;

private:
    std::vector<glob::TextPattern> allow_;
    std::vector<glob::TextPattern> deny_;
};

}  // namespace sanelo::groups::opener
