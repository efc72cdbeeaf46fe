#include <brotli/decode.h>

#include <memory>

#include "assets/asset_table.hpp"

namespace sanelo::assets {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of the valid UTF-8 sequence starting at `at`, or 0.
std::size_t validUtf8Length(const std::string& s, std::size_t at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length;
    std::uint32_t min;
    std::uint32_t code;
    if ((lead & 0xe0) == 0xc0) { length = 2; min = 0x80; code = lead & 0x1f; }
    else if ((lead & 0xf0) == 0xe0) { length = 3; min = 0x800; code = lead & 0x0f; }
    else if ((lead & 0xf8) == 0xf0) { length = 4; min = 0x10000; code = lead & 0x07; }
    else return 0;
    if (at + length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3f);
    }
    if (code < min || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}

struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::string percentDecodeLossy(std::string_view text) {
    std::string raw;
    raw.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                raw.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        raw.push_back(text[i]);
    }
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t length = validUtf8Length(raw, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(raw, i, length);
            i += length;
        }
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> brotliDecompress(std::span<const std::uint8_t> compressed,
                                                                       std::size_t plainSizeHint) {
    std::vector<std::uint8_t> out;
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
    out.resize(std::max<std::size_t>(compressed.size() * 4, 4096));
    std::size_t availableIn = compressed.size();
    const std::uint8_t* nextIn = compressed.data();
    std::size_t produced = 0;
    for (;;) {
        std::size_t availableOut = out.size() - produced;
        std::uint8_t* nextOut = out.data() + produced;
        BrotliDecoderResult result =
            BrotliDecoderDecompressStream(state.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        produced = out.size() - availableOut;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            out.resize(produced);
            return out;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            out.resize(out.size() * 2);
            continue;
        }
        return std::unexpected(std::string("corrupt Brotli data: ") +
                               BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
}

std::expected<Asset, std::string> lookupAsset(const EmbeddedAssetTable& table, std::string_view requestPath) {
    std::string_view trimmed = requestPath;
    if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    std::string path = percentDecodeLossy(trimmed);
    if (path.empty()) path = "index.html";
    else if (path.front() == '/') path.erase(0, 1);

    const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
    for (const std::string& key : candidates) {
        auto found = table.files.find(key);
        if (found == table.files.end()) continue;
        auto plain = brotliDecompress(found->second.compressed, found->second.plainSize);
        if (!plain) return std::unexpected(plain.error());
        std::string type = contentTypeFor(*plain, path);
        return Asset{std::move(*plain), key, std::move(type)};
    }
    return std::unexpected("asset not found: " + path);
}

AssetResponse serveAsset(const EmbeddedAssetTable& table, std::string_view url, std::string_view origin,
                         std::string_view contentSecurityPolicy) {
    std::string_view rest = url.substr(0, url.find_first_of("?#"));
    std::string_view path = rest.starts_with(origin) ? rest.substr(origin.size()) : std::string_view{};

    AssetResponse response;
    auto asset = lookupAsset(table, path);
    if (!asset) {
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
