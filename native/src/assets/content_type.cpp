/*
 * Picks the content type of an embedded file. contentTypeFor settles SVG by its path suffix, then
 * asks sniffContentType. That function checks three RIFF forms and then the signature table in
 * order, returning the first match. Only when nothing is recognised does a small table of file
 * extensions decide, and an unknown or absent extension gives text/html.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "assets/asset_table.hpp"

namespace sanelo::assets {
namespace {

// A fixed byte sequence expected at a fixed offset from the start of the file, and the type it
// identifies.
struct Signature {
    std::size_t offset;
    std::string_view magic;
    std::string_view type;
};

using namespace std::string_view_literals;

// Binary formats only: text formats have no reliable signature, and guessing them would
// turn scripts and style sheets into text/plain.
constexpr std::array kSignatures{
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xff\xd8\xff"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "BM"sv, "image/bmp"},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{0, "II*\x00"sv, "image/tiff"},
    Signature{0, "MM\x00*"sv, "image/tiff"},
    Signature{4, "ftypavif"sv, "image/avif"},
    Signature{4, "ftypheic"sv, "image/heic"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "PK\x05\x06"sv, "application/zip"},
    Signature{0, "\x1f\x8b"sv, "application/gzip"},
    Signature{0, "BZh"sv, "application/x-bzip2"},
    Signature{0, "\xfd""7zXZ\x00"sv, "application/x-xz"},
    Signature{0, "7z\xbc\xaf\x27\x1c"sv, "application/x-7z-compressed"},
    Signature{0, "Rar!\x1a\x07"sv, "application/vnd.rar"},
    Signature{257, "ustar"sv, "application/x-tar"},
    Signature{0, "\x28\xb5\x2f\xfd"sv, "application/zstd"},
    Signature{0, "\x00""asm"sv, "application/wasm"},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "\xff\xfb"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{0, "MThd"sv, "audio/midi"},
    Signature{0, "\x1a\x45\xdf\xa3"sv, "video/webm"},
    Signature{4, "ftyp"sv, "video/mp4"},
};

bool matchesAt(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view magic) {
    // Input too short for the offset plus the sequence never matches, so empty or truncated files
    // fall through without reading past the end. For example, the entry at offset 257 needs at
    // least 262 bytes.
    if (bytes.size() < offset + magic.size()) return false;
    return std::memcmp(bytes.data() + offset, magic.data(), magic.size()) == 0;
}

bool riffOf(std::span<const std::uint8_t> bytes, std::string_view form) {
    // RIFF containers share their first four bytes and name their form at offset 8, so a RIFF file
    // is identified only when both parts match.
    return matchesAt(bytes, 0, "RIFF") && matchesAt(bytes, 8, form);
}

std::string_view typeFromExtension(std::string_view path) {
    auto dot = path.rfind('.');
    // The last dot anywhere in the path counts, even one in a directory name. For example,
    // "v1.2/app" yields the piece "2/app", which is not in the table and so gives text/html. A
    // path with no dot at all is also treated as a page.
    if (dot == std::string_view::npos) return "text/html";
    std::string_view piece = path.substr(dot + 1);
    struct Entry { std::string_view piece, type; };
    static constexpr std::array kTable{
        Entry{"css", "text/css"}, Entry{"less", "text/css"}, Entry{"sass", "text/css"},
        Entry{"styl", "text/css"}, Entry{"csv", "text/csv"}, Entry{"html", "text/html"},
        Entry{"ico", "image/vnd.microsoft.icon"}, Entry{"js", "text/javascript"},
        Entry{"mjs", "text/javascript"}, Entry{"json", "application/json"},
        Entry{"jsonld", "application/ld+json"}, Entry{"mp4", "video/mp4"},
        Entry{"bin", "application/octet-stream"}, Entry{"rtf", "application/rtf"},
        Entry{"svg", "image/svg+xml"}, Entry{"txt", "text/plain"},
    };
    // Linear search with exact, case-sensitive comparison. "CSS" or a ".map" suffix finds nothing
    // and gives text/html.
    auto found = std::find_if(kTable.begin(), kTable.end(), [&](const Entry& e) { return e.piece == piece; });
    return found == kTable.end() ? std::string_view{"text/html"} : found->type;
}

}  // namespace

std::string_view sniffContentType(std::span<const std::uint8_t> bytes) {
    if (riffOf(bytes, "WEBP")) return "image/webp";
    if (riffOf(bytes, "WAVE")) return "audio/wav";
    if (riffOf(bytes, "AVI ")) return "video/x-msvideo";
    // The first match wins, so the longer ftyp entries earlier in the table take precedence over
    // the generic ftyp entry at its end, which maps every other such file to video/mp4.
    for (const Signature& s : kSignatures)
        if (matchesAt(bytes, s.offset, s.magic)) return s.type;
    return {};
}

std::string contentTypeFor(std::span<const std::uint8_t> bytes, std::string_view path) {
    // Checked before sniffing because SVG is text and has no entry in the signature table. The
    // suffix test is case-sensitive.
    if (path.ends_with(".svg")) return "image/svg+xml";
    std::string_view sniffed = sniffContentType(bytes);
    // A recognised signature wins over the extension, so PNG bytes served under a .js name are
    // still image/png.
    if (!sniffed.empty() && sniffed != "text/plain") return std::string(sniffed);
    return std::string(typeFromExtension(path));
}

}  // namespace sanelo::assets
