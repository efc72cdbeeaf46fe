/*
 * Turns the request's allow and deny lists into compiled text patterns once, when the scope is
 * built, so each later check only matches.
 */
#include "groups/opener/url_scope.hpp"

namespace sanelo::groups::opener {
namespace {

std::vector<glob::TextPattern> compile(const std::vector<ipc::Json>& entries) {
    std::vector<glob::TextPattern> patterns;
    for (const ipc::Json& entry : entries) {
        // Entries of other shapes (such as path entries) do not name addresses.
        if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string()) continue;
        patterns.push_back(glob::TextPattern::parse(entry["url"].get<std::string>()));
    }
    return patterns;
}

}  // namespace

UrlScope::UrlScope(const ipc::ScopeLists& lists) : allow_(compile(lists.allow)), deny_(compile(lists.deny)) {}

bool UrlScope::allows(std::string_view url) const {
    // Deny wins: an address that matches patterns in both lists is refused, and one that matches
    // neither list falls through to false.
    for (const auto& pattern : deny_)
        if (pattern.matches(url)) return false;
    for (const auto& pattern : allow_)
        if (pattern.matches(url)) return true;
    return false;
}

}  // namespace sanelo::groups::opener
