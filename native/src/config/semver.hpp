// Semantic versions (major.minor.patch[-pre-release][+build]) and their precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace sanelo::config {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> preRelease;  // dot-separated identifiers
    std::vector<std::string> build;       // ignored by comparison

    std::string toString() const;
    // Precedence: build metadata is ignored; a pre-release sorts before its release.
    std::strong_ordering operator<=>(const SemVer& other) const;
    bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

std::expected<SemVer, std::string> parseSemVer(std::string_view text);

}  // namespace sanelo::config
