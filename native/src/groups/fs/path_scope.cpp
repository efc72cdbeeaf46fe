#include "groups/fs/path_scope.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

namespace sanelo::groups::fs {
namespace {

// The most links followed while resolving one path, as the kernel allows.
constexpr int kMaxLinks = 40;

std::string joinComponents(const std::vector<std::string>& components) {
    std::string text;
    for (const std::string& c : components) text += "/" + c;
    return text.empty() ? "/" : text;
}

std::optional<std::string> readLink(const std::string& path) {
    std::string target(256, '\0');
    while (true) {
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// Whether the kernel's rule for links in shared folders lets this user follow the link
// `link` (its own status) that lies in the folder `directory`: always outside a sticky,
// world-writable folder; inside one only when this user or the folder's owner owns the link.
bool mayFollowLink(const struct stat& link, const std::string& directory) {
    struct stat folder {};
    if (::stat(directory.c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

std::string currentDirectory() {
    std::error_code error;
    auto cwd = std::filesystem::current_path(error);
    return error ? std::string("/") : cwd.string();
}

}  // namespace

std::string ResolvedPath::text() const { return joinComponents(components); }

ResolvedPath resolvePath(std::string_view path) {
    std::string absolute = path.starts_with('/') ? std::string(path) : currentDirectory() + "/" + std::string(path);
    std::deque<std::string> pending;
    for (std::string& c : glob::splitPath(absolute)) pending.push_back(std::move(c));

    ResolvedPath resolved;
    int linksFollowed = 0;
    bool missing = false;  // a component was missing: nothing below it exists
    while (!pending.empty()) {
        std::string component = std::move(pending.front());
        pending.pop_front();
        if (component == "..") {
            // Only link targets bring ".." here; the resolved part holds no links, so the
            // parent is the lexical one.
            if (!resolved.components.empty()) resolved.components.pop_back();
            missing = false;
            continue;
        }
        resolved.components.push_back(std::move(component));
        if (missing) continue;
        std::string candidate = resolved.text();
        struct stat info {};
        if (::lstat(candidate.c_str(), &info) != 0) {
            missing = errno == ENOENT || errno == ENOTDIR;
            continue;
        }
        if (!S_ISLNK(info.st_mode) || linksFollowed >= kMaxLinks) continue;
        std::string linkName = std::move(resolved.components.back());
        resolved.components.pop_back();
        if (!mayFollowLink(info, resolved.text())) {
            resolved.components.push_back(std::move(linkName));
            resolved.protectedLink = true;
            missing = true;  // what lies beyond the link is not looked at
            continue;
        }
        auto target = readLink(candidate);
        if (!target) {
            resolved.components.push_back(std::move(linkName));
            continue;
        }
        ++linksFollowed;
        if (target->starts_with('/')) resolved.components.clear();
        auto parts = glob::splitPath(*target);
        pending.insert(pending.begin(), parts.begin(), parts.end());
    }
    return resolved;
}

PathScope::PathScope(const ipc::ScopeLists& lists, const std::filesystem::path& tempDirectory) {
    std::string temp = tempDirectory.string();
    while (temp.size() > 1 && temp.ends_with('/')) temp.pop_back();
    allow_ = compile(lists.allow, temp);
    deny_ = compile(lists.deny, temp);
}

std::vector<PathScope::Pattern> PathScope::compile(const std::vector<ipc::Json>& entries, const std::string& temp) {
    std::vector<Pattern> patterns;
    for (const ipc::Json& entry : entries) {
        // Entries of other shapes (such as URL entries) do not name paths.
        if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) continue;
        // Without a temporary directory a "$TEMP" pattern names nothing.
        if (temp.empty() && entry["path"].get<std::string>().find("$TEMP") != std::string::npos) continue;
        Pattern pattern{glob::PathPattern::parse(entry["path"].get<std::string>(), "$TEMP", temp), std::nullopt};
        if (pattern.asWritten.absolute()) {
            const auto& components = pattern.asWritten.components();
            std::vector<std::string> prefix;
            std::size_t i = 0;
            for (; i < components.size() && !components[i].anyComponents && components[i].text.isLiteral(); ++i)
                prefix.push_back(components[i].text.literalText());
            ResolvedPath directory = resolvePath(joinComponents(prefix));
            std::vector<glob::PathComponentPattern> rebuilt;
            for (const std::string& c : directory.components)
                rebuilt.push_back({false, glob::TextPattern::literal(c)});
            rebuilt.insert(rebuilt.end(), components.begin() + static_cast<std::ptrdiff_t>(i), components.end());
            pattern.resolved = glob::PathPattern(true, std::move(rebuilt));
        }
        patterns.push_back(std::move(pattern));
    }
    return patterns;
}

bool PathScope::Pattern::matches(const ResolvedPath& path) const {
    return asWritten.matches(true, path.components) || (resolved && resolved->matches(true, path.components));
}

bool PathScope::allows(const ResolvedPath& path) const {
    for (const Pattern& p : deny_)
        if (p.matches(path)) return false;
    for (const Pattern& p : allow_)
        if (p.matches(path)) return true;
    return false;
}

}  // namespace sanelo::groups::fs
