/*
 * Parses semantic version strings and orders them. parseSemVer cuts off build metadata at the
 * first '+', then the pre-release at the first '-' of what is left. It splits the core into three
 * numbers checked by parseNumber and splits both tails into identifiers with parseIdentifiers.
 * Every failure comes back as a message in std::expected rather than as an exception. The ordering
 * compares major, minor and patch, then pre-release identifiers through compareIdentifier, and
 * never looks at build metadata.
 */
#include "config/semver.hpp"

#include <algorithm>
#include <charconv>

namespace sanelo::config {
namespace {

bool isNumeric(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifierChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Rejects a non-digit or empty part, a leading zero such as "07" (a lone "0" passes), and values
// past uint64, for which from_chars reports an error, e.g. "18446744073709551616".
std::expected<std::uint64_t, std::string> parseNumber(std::string_view part, std::string_view what) {
    if (!isNumeric(part)) return std::unexpected("invalid " + std::string(what) + " version number");
    if (part.size() > 1 && part.front() == '0')
        return std::unexpected("invalid leading zero in " + std::string(what) + " version number");
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc{} || end != part.data() + part.size())
        return std::unexpected("value of " + std::string(what) + " version number exceeds the limit");
    return value;
}

// Each dot-separated identifier must be non-empty, so "a..b" or a trailing dot fails. numericRule
// forbids leading zeros only in all-digit identifiers: "01" fails for pre-release, "0a" passes,
// and build metadata passes false so "001" is kept.
std::expected<std::vector<std::string>, std::string> parseIdentifiers(std::string_view text, bool numericRule,
                                                                      std::string_view what) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        // When no dot remains, npos makes substr take the rest of the text as the last identifier.
        std::string_view id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (id.empty()) return std::unexpected("empty identifier in " + std::string(what));
        if (!std::all_of(id.begin(), id.end(), isIdentifierChar))
            return std::unexpected("unexpected character in " + std::string(what));
        if (numericRule && isNumeric(id) && id.size() > 1 && id.front() == '0')
            return std::unexpected("invalid leading zero in " + std::string(what));
        out.emplace_back(id);
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

// Two numeric identifiers compare by length first, then bytewise, so "9" < "10" without
// conversion; this matches numeric order only when neither has leading zeros. Numeric sorts before
// alphanumeric; other pairs compare bytewise, so "Beta" < "alpha".
std::strong_ordering compareIdentifier(const std::string& a, const std::string& b) {
    bool an = isNumeric(a), bn = isNumeric(b);
    if (an && bn) {
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a <=> b;
    }
    if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
    return a <=> b;
}

}  // namespace

std::expected<SemVer, std::string> parseSemVer(std::string_view text) {
    if (text.empty()) return std::unexpected("empty string, expected a semver version");
    SemVer v;
    std::string_view core = text;
    std::string_view build, pre;
    // The '+' is split off first, so a hyphen inside build metadata, as in "1.0.0+build-5", does
    // not start a pre-release.
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        build = core.substr(plus + 1);
        core = core.substr(0, plus);
        if (build.empty()) return std::unexpected("empty identifier in build metadata");
    }
    // Only the first '-' ends the core, so hyphens later in the pre-release, as in "1.0.0-rc-1",
    // stay inside the identifier "rc-1".
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        pre = core.substr(dash + 1);
        core = core.substr(0, dash);
        if (pre.empty()) return std::unexpected("empty identifier in pre-release identifier");
    }
    std::string_view parts[3];
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t dot = core.find('.', start);
        if (i < 2 && dot == std::string_view::npos) return std::unexpected("unexpected end of input while parsing version");
        parts[i] = core.substr(start, i < 2 ? dot - start : std::string_view::npos);
        start = dot + 1;
    }
    if (parts[2].find('.') != std::string_view::npos) return std::unexpected("unexpected character '.' after patch version number");
    // Number errors are reported in the order major, minor, patch, so only the first bad part is
    // named.
    auto major = parseNumber(parts[0], "major");
    if (!major) return std::unexpected(major.error());
    auto minor = parseNumber(parts[1], "minor");
    if (!minor) return std::unexpected(minor.error());
    auto patch = parseNumber(parts[2], "patch");
    if (!patch) return std::unexpected(patch.error());
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    if (!pre.empty()) {
        auto ids = parseIdentifiers(pre, true, "pre-release identifier");
        if (!ids) return std::unexpected(ids.error());
        v.preRelease = std::move(*ids);
    }
    if (!build.empty()) {
        auto ids = parseIdentifiers(build, false, "build metadata");
        if (!ids) return std::unexpected(ids.error());
        v.build = std::move(*ids);
    }
    return v;
}

// Rebuilds the text from the parts, so "1.0.0-rc.1+b.5" round-trips; an empty list adds neither
// its separator nor identifiers.
std::string SemVer::toString() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    auto join = [&](char sep, const std::vector<std::string>& ids) {
        if (ids.empty()) return;
        out += sep;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (i) out += '.';
            out += ids[i];
        }
    };
    join('-', preRelease);
    join('+', build);
    return out;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
    if (auto c = major <=> other.major; c != 0) return c;
    if (auto c = minor <=> other.minor; c != 0) return c;
    if (auto c = patch <=> other.patch; c != 0) return c;
    // A release outranks its pre-releases when the numbers match: 1.0.0 > 1.0.0-rc.1.
    if (preRelease.empty() != other.preRelease.empty())
        return preRelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    std::size_t n = std::min(preRelease.size(), other.preRelease.size());
    for (std::size_t i = 0; i < n; ++i)
        if (auto c = compareIdentifier(preRelease[i], other.preRelease[i]); c != 0) return c;
    // When all shared identifiers match, the longer list is greater: "alpha" < "alpha.1"; equal
    // lengths give equal.
    return preRelease.size() <=> other.preRelease.size();
}

}  // namespace sanelo::config
