/*
 * Turns a request URL into the plain bytes of an embedded front-end file and a response to send
 * back. serveAsset cuts the query, fragment and origin. lookupAsset normalises the path and tries
 * a fixed list of table keys. brotliDecompress expands the first key found: first in one shot into
 * a buffer of the stored plain size, then by streaming into a growing buffer if that fails. Any
 * failure, a missing file included, comes back as an error string, which serveAsset turns into a
 * plain-text response.
 */
#include <brotli/decode.h>

#include <memory>

#include "assets/asset_table.hpp"
#include "core/percent_decoding.hpp"

namespace sanelo::assets {
namespace {

// Lets unique_ptr free the streaming decoder state on every return path, including the error
// return inside the loop.
struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> brotliDecompress(std::span<const std::uint8_t> compressed,
                                                                       std::size_t plainSizeHint) {
    std::vector<std::uint8_t> out;
    // A hint of zero skips the one-shot attempt. If that call fails, or yields a size other than
    // the hint, its output is discarded and the whole input is decoded again by streaming below.
    if (plainSizeHint > 0) {
        // With room for the whole output the decoder writes straight into it, skipping its
        // own window buffer: several times faster than streaming.
        out.resize(plainSizeHint);
        std::size_t size = out.size();
        if (BrotliDecoderDecompress(compressed.size(), compressed.data(), &size, out.data()) ==
                BROTLI_DECODER_RESULT_SUCCESS &&
            size == plainSizeHint)
            return out;
    }
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return std::unexpected("out of memory for the Brotli decoder");
    // Starting capacity is four times the input, but at least 4096 bytes. For example, 300
    // compressed bytes start at 4096 and 10,000 start at 40,000.
    out.resize(std::max<std::size_t>(compressed.size() * 4, 4096));
    std::size_t availableIn = compressed.size();
    const std::uint8_t* nextIn = compressed.data();
    std::size_t produced = 0;
    for (;;) {
        // The decoder advances nextIn and availableIn itself across calls, so only the output
        // window is recomputed each pass, starting just after the bytes already produced.
        std::size_t availableOut = out.size() - produced;
        std::uint8_t* nextOut = out.data() + produced;
        BrotliDecoderResult result =
            BrotliDecoderDecompressStream(state.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        // availableOut counts the unused tail, so out.size() minus it is the total written so far
        // across all passes.
        produced = out.size() - availableOut;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            out.resize(produced);
            return out;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            // Doubling keeps the bytes already produced and gives the next pass fresh room after
            // them.
            out.resize(out.size() * 2);
            continue;
        }
        // Any other result ends here with the decoder's own error text, including a demand for
        // more input after the whole buffer was supplied.
        return std::unexpected(std::string("corrupt Brotli data: ") +
                               BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
}

std::expected<Asset, std::string> lookupAsset(const EmbeddedAssetTable& table, std::string_view requestPath) {
    std::string_view trimmed = requestPath;
    // Only one trailing slash is dropped before decoding, so "docs/" and "docs" try the same keys.
    if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    std::string path = percentDecodeLossy(trimmed);
    // An empty path (the origin itself) means index.html. Otherwise a leading slash is removed so
    // that each candidate below gets exactly one.
    if (path.empty()) path = "index.html";
    else if (path.front() == '/') path.erase(0, 1);

    // Tried in order. For example, "about" tries /about, /about.html, /about/index.html and then
    // /index.html, so the not-found error comes only when all four are absent.
    const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
    for (const std::string& key : candidates) {
        auto found = table.files.find(key);
        if (found == table.files.end()) continue;
        auto plain = brotliDecompress(found->second.compressed, found->second.plainSize);
        if (!plain) return std::unexpected(plain.error());
        // The type is chosen from the decoded bytes and the requested path rather than from the
        // matched key.
        std::string type = contentTypeFor(*plain, path);
        return Asset{std::move(*plain), key, std::move(type)};
    }
    return std::unexpected("asset not found: " + path);
}

AssetResponse serveAsset(const EmbeddedAssetTable& table, std::string_view url, std::string_view origin,
                         std::string_view contentSecurityPolicy) {
    // Query and fragment are cut first. A URL that does not start with origin yields an empty
    // path, which lookupAsset serves as index.html.
    std::string_view rest = url.substr(0, url.find_first_of("?#"));
    std::string_view path = rest.starts_with(origin) ? rest.substr(origin.size()) : std::string_view{};

    AssetResponse response;
    auto asset = lookupAsset(table, path);
    if (!asset) {
        // Every lookup failure, not-found included, is answered with status 500 and the error text
        // as the body.
        response.status = 500;
        response.headers.emplace_back("Content-Type", "text/plain");
        response.body.assign(asset.error().begin(), asset.error().end());
        return response;
    }
    response.headers.emplace_back("Content-Type", asset->contentType);
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
    if (!contentSecurityPolicy.empty())
        response.headers.emplace_back("Content-Security-Policy", std::string(contentSecurityPolicy));
    response.body = std::move(asset->bytes);
    return response;
}

}  // namespace sanelo::assets
