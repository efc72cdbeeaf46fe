// The update manifest the endpoint serves: its parsing, the version order of releases and
// the choice of this platform's installer.
#pragma once

#include <compare>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/semver.hpp"
#include "ipc/command.hpp"

namespace sanelo::groups::updater {

struct InstallerSource {
    std::string url;
    std::string signature;
};

struct Release {
    config::SemVer version;
    std::optional<std::string> notes;
    // `pub_date` re-written in RFC 3339 form.
    std::optional<std::string> date;
    // Present when the manifest has `platforms`; otherwise the top-level fields apply.
    std::optional<std::map<std::string, InstallerSource>> platforms;
    std::optional<std::string> url;
    std::optional<std::string> signature;
};

std::expected<Release, std::string> parseManifest(const ipc::Json& manifest);

// Precedence of semantic versions, with build metadata breaking the remaining ties
// (1.8.2+1 is newer than 1.8.2).
std::strong_ordering compareReleases(const config::SemVer& a, const config::SemVer& b);

// Whether the release is offered: newer than the running version, or with downgrades
// allowed any different one.
bool offersUpdate(const config::SemVer& release, const config::SemVer& running, bool allowDowngrades);

// The installer for the first of `keys` present in `platforms`, or the top-level one when
// the manifest has no `platforms`. The address must be HTTPS.
std::expected<InstallerSource, std::string> chooseInstaller(const Release& release,
                                                            const std::vector<std::string>& keys);

// An RFC 3339 date-time re-written in its canonical form (upper-case T, Z for UTC, no
// trailing zeros in the fraction), or why it is none.
std::expected<std::string, std::string> canonicalRfc3339(const std::string& text);

}  // namespace sanelo::groups::updater
