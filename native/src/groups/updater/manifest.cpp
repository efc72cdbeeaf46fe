/*
 * Turns the update endpoint's JSON manifest into a Release, orders versions and picks the
 * installer to download. parseManifest reads the version, notes and date, canonicalizing the date
 * through canonicalRfc3339, and keeps either the per-platform installer map or the top-level url
 * and signature; chooseInstaller later picks from whichever was kept and requires an https
 * address. compareReleases extends SemVer precedence with compareBuild, and offersUpdate decides
 * from that order whether a release is offered. Failures come back as error text.
 */
#include "groups/updater/manifest.hpp"

#include <algorithm>
#include <cctype>

namespace sanelo::groups::updater {
namespace {

bool isNumeric(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Build identifiers compare like pre-release ones: numbers by value and below words; a
// longer list wins a shared prefix; no metadata sorts first.
std::strong_ordering compareBuild(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const bool an = isNumeric(a[i]), bn = isNumeric(b[i]);
        std::strong_ordering c = std::strong_ordering::equal;
        if (an && bn) {
            // Leading zeros are stripped, keeping at least the last digit, so numbers of any
            // length compare without conversion: "007" becomes "7" and "000" becomes "0"; a longer
            // digit string is then larger, and equal lengths compare as text, so "10" beats "9".
            const std::string x = a[i].substr(std::min(a[i].find_first_not_of('0'), a[i].size() - 1));
            const std::string y = b[i].substr(std::min(b[i].find_first_not_of('0'), b[i].size() - 1));
            c = x.size() != y.size() ? x.size() <=> y.size() : x <=> y;
        } else if (an != bn) {
            c = an ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            c = a[i] <=> b[i];
        }
        if (c != 0) return c;
    }
    // With all shared identifiers equal the longer list is newer, so +1.2 beats +1 and any
    // metadata beats none.
    return a.size() <=> b.size();
}

std::expected<std::optional<std::string>, std::string> optionalText(const ipc::Json& object, const char* key) {
    auto it = object.find(key);
    // An absent key and a JSON null both count as unset; only a present non-string value is an
    // error.
    if (it == object.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string())
        return std::unexpected(std::string("invalid type for `") + key + "`: " + ipc::describeJsonType(*it) +
                               ", expected a string");
    return std::optional<std::string>{it->get<std::string>()};
}

// Gregorian rule: a year divisible by 100 is leap only when it is also divisible by 400.
bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

std::expected<Release, std::string> parseManifest(const ipc::Json& manifest) {
    if (!manifest.is_object())
        return std::unexpected("invalid type: " + ipc::describeJsonType(manifest) + ", expected an update manifest");
    Release release;

    auto version = optionalText(manifest, "version");
    if (!version) return std::unexpected(version.error());
    // `name` is read only when `version` is unset; a `version` of the wrong type fails at once
    // without trying `name`.
    if (!*version) {
        version = optionalText(manifest, "name");
        if (!version) return std::unexpected(version.error());
    }
    if (!*version) return std::unexpected(std::string("missing field `version`"));
    std::string_view text = **version;
    while (text.starts_with('v')) text.remove_prefix(1);
    auto parsed = config::parseSemVer(text);
    if (!parsed) return std::unexpected(parsed.error());
    release.version = std::move(*parsed);

    auto notes = optionalText(manifest, "notes");
    if (!notes) return std::unexpected(notes.error());
    release.notes = std::move(*notes);

    auto pubDate = optionalText(manifest, "pub_date");
    if (!pubDate) return std::unexpected(pubDate.error());
    if (*pubDate) {
        auto date = canonicalRfc3339(**pubDate);
        if (!date) return std::unexpected("invalid value for `pub_date`: " + date.error());
        release.date = std::move(*date);
    }

    // With a non-null `platforms` the top-level url and signature are ignored; without one they
    // are kept even when unset, and chooseInstaller reports which is missing.
    if (auto platforms = manifest.find("platforms"); platforms != manifest.end() && !platforms->is_null()) {
        if (!platforms->is_object())
            return std::unexpected("invalid type for `platforms`: " + ipc::describeJsonType(*platforms) +
                                   ", expected a map");
        std::map<std::string, InstallerSource> entries;
        for (const auto& [key, entry] : platforms->items()) {
            if (!entry.is_object())
                return std::unexpected("invalid type for platform `" + key + "`: " + ipc::describeJsonType(entry) +
                                       ", expected a map with `url` and `signature`");
            // Type errors in either field are reported before a missing field.
            auto url = optionalText(entry, "url");
            if (!url) return std::unexpected(url.error());
            auto signature = optionalText(entry, "signature");
            if (!signature) return std::unexpected(signature.error());
            if (!*url) return std::unexpected("missing field `url` of platform `" + key + "`");
            if (!*signature) return std::unexpected("missing field `signature` of platform `" + key + "`");
            entries.emplace(key, InstallerSource{std::move(**url), std::move(**signature)});
        }
        release.platforms = std::move(entries);
    } else {
        auto url = optionalText(manifest, "url");
        if (!url) return std::unexpected(url.error());
        auto signature = optionalText(manifest, "signature");
        if (!signature) return std::unexpected(signature.error());
        release.url = std::move(*url);
        release.signature = std::move(*signature);
    }
    return release;
}

std::strong_ordering compareReleases(const config::SemVer& a, const config::SemVer& b) {
    if (auto c = a <=> b; c != 0) return c;
    return compareBuild(a.build, b.build);
}

bool offersUpdate(const config::SemVer& release, const config::SemVer& running, bool allowDowngrades) {
    const auto order = compareReleases(release, running);
    // An equal version, build metadata included, is never offered, even with downgrades allowed.
    return allowDowngrades ? order != 0 : order > 0;
}

std::expected<InstallerSource, std::string> chooseInstaller(const Release& release,
                                                            const std::vector<std::string>& keys) {
    InstallerSource chosen;
    if (!release.platforms) {
        if (!release.url) return std::unexpected(std::string("the `url` field was not set on the updater response"));
        if (!release.signature)
            return std::unexpected(std::string("the `signature` field was not set on the updater response"));
        chosen = InstallerSource{*release.url, *release.signature};
    } else {
        // Keys are tried in the caller's order, so the first listed key wins even when a later one
        // is also present.
        auto found = std::find_if(keys.begin(), keys.end(),
                                  [&](const std::string& key) { return release.platforms->contains(key); });
        if (found == keys.end()) {
            std::string tried;
            // The error names every key tried, joined by commas.
            for (const std::string& key : keys) tried += (tried.empty() ? "" : ", ") + key;
            return std::unexpected("None of the fallback platforms `" + tried +
                                   "` were found in the response `platforms` object");
        }
        chosen = release.platforms->at(*found);
    }
    std::string scheme = chosen.url.substr(0, std::min<std::size_t>(chosen.url.size(), 8));
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "https://")
        return std::unexpected("the update's download address must use https: " + chosen.url);
    return chosen;
}

std::expected<std::string, std::string> canonicalRfc3339(const std::string& text) {
    // date-time = YYYY-MM-DD ("T" / "t" / " ") hh:mm:ss [.fraction] ("Z" / "z" / ("+" / "-") hh:mm)
    auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
        if (at + count > text.size()) return std::nullopt;
        int value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    auto expect = [&](std::size_t at, std::string_view allowed) {
        return at < text.size() && allowed.find(text[at]) != std::string_view::npos;
    };
    // Every field sits at a fixed offset, so the year must have four digits and each other field
    // two.
    auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    auto hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    if (!year || !expect(4, "-") || !month || !expect(7, "-") || !day || !expect(10, "Tt ") || !hour ||
        !expect(13, ":") || !minute || !expect(16, ":") || !second)
        return std::unexpected(std::string("not an RFC 3339 date-time (YYYY-MM-DDThh:mm:ss with an offset)"));
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is range-checked before it indexes kDays, which has twelve entries.
    if (*month < 1 || *month > 12) return std::unexpected(std::string("the month is out of range"));
    const int monthDays = kDays[*month - 1] + (*month == 2 && isLeapYear(*year) ? 1 : 0);
    if (*day < 1 || *day > monthDays) return std::unexpected(std::string("the day is out of range"));
    if (*hour > 23) return std::unexpected(std::string("the hour is out of range"));
    if (*minute > 59) return std::unexpected(std::string("the minute is out of range"));
    // Seconds run from 00 to 59, so :60 is refused.
    if (*second > 59) return std::unexpected(std::string("the second is out of range"));

    std::size_t at = 19;
    std::string fraction;
    if (expect(at, ".")) {
        ++at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') fraction += text[at++];
        // An empty fraction after the dot is refused; trailing zeros are then trimmed, so .500
        // becomes .5 and .000 disappears from the result.
        if (fraction.empty()) return std::unexpected(std::string("the fraction of a second has no digits"));
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    }
    std::string offset;
    if (expect(at, "Zz")) {
        offset = "Z";
        ++at;
    } else if (expect(at, "+-")) {
        // A numeric offset is sign, two digits, colon, two digits: six characters counted from
        // `at`.
        auto offsetHour = digits(at + 1, 2), offsetMinute = digits(at + 4, 2);
        if (!offsetHour || !expect(at + 3, ":") || !offsetMinute)
            return std::unexpected(std::string("the offset is not +hh:mm or -hh:mm"));
        if (*offsetHour > 23 || *offsetMinute > 59) return std::unexpected(std::string("the offset is out of range"));
        // A zero offset, +00:00 or -00:00, becomes Z; any other offset is copied as written.
        offset = (*offsetHour == 0 && *offsetMinute == 0) ? "Z" : text.substr(at, 6);
        at += 6;
    } else {
        return std::unexpected(std::string("the offset is missing"));
    }
    // Anything after the offset, such as a trailing blank, fails the whole value.
    if (at != text.size()) return std::unexpected(std::string("unexpected characters after the date-time"));
    // Date and time are copied from their fixed spans with the separator always written as
    // upper-case T, so a t or blank separator and a lower-case z both come out canonical.
    return text.substr(0, 10) + "T" + text.substr(11, 8) + (fraction.empty() ? "" : "." + fraction) + offset;
}

}  // namespace sanelo::groups::updater
