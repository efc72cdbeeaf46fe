// The front end's files, compiled into the program Brotli-compressed, and their serving.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sanelo::assets {

// One file: its Brotli-compressed bytes and the size of its plain bytes (so decoding can
// write straight into a buffer of the right size).
struct EmbeddedFile {
    std::span<const std::uint8_t> compressed;
    std::size_t plainSize = 0;
};

// Immutable for the whole process; keys are URL paths with a leading "/".
struct EmbeddedAssetTable {
    std::unordered_map<std::string_view, EmbeddedFile> files;
    // "'sha256-" + Base64(SHA-256 of the plain bytes) + "'" of every script file.
    std::vector<std::string> scriptHashes;
    // The same for inline scripts of HTML pages.
    std::vector<std::string> inlineScriptHashes;
};

// The table generated from the front end's build output (defined in generated code).
EmbeddedAssetTable makeEmbeddedAssetTable();

struct Asset {
    std::vector<std::uint8_t> bytes;  // plain bytes
    std::string key;                  // the key that was found
    std::string contentType;
};

// Looks a request path up (the part of the URL after the origin) and decompresses the file.
std::expected<Asset, std::string> lookupAsset(const EmbeddedAssetTable& table, std::string_view path);

// The content type of a file from its plain bytes and its request path.
std::string contentTypeFor(std::span<const std::uint8_t> bytes, std::string_view path);

// The type recognised from a file signature, or empty.
std::string_view sniffContentType(std::span<const std::uint8_t> bytes);

// Brotli-decompresses a whole buffer; `plainSizeHint` (when right) saves growing the output.
std::expected<std::vector<std::uint8_t>, std::string> brotliDecompress(std::span<const std::uint8_t> compressed,
                                                                       std::size_t plainSizeHint = 0);

struct AssetResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// Answers one request for the embedded-file scheme. `origin` is the page origin without a
// final slash; `contentSecurityPolicy` is added as a header only when not empty.
AssetResponse serveAsset(const EmbeddedAssetTable& table, std::string_view url,
                         std::string_view origin, std::string_view contentSecurityPolicy = {});

}  // namespace sanelo::assets
