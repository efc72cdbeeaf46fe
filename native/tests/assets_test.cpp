/*
 * Tests the embedded asset table: how a URL picks a file and its fallbacks, the headers served,
 * content-type detection, lossy percent decoding and Brotli errors. The fixture compresses each
 * sample text with Brotli at test time and stores it under its path key. serveAsset and
 * lookupAsset decompress on the way out, so a served body is compared with what lookupAsset yields
 * for the expected key.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "assets/asset_table.hpp"
#include "core/percent_decoding.hpp"

namespace sanelo::assets {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> brotli(const std::string& plain) {
    // The buffer gets the encoder's worst-case bound plus slack; BrotliEncoderCompress sets size
    // to the bytes it wrote, and resize trims the rest.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    size_t size = out.size();
    // Quality 5 with the default window; any valid stream will do, since only decoding is under
    // test.
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                          reinterpret_cast<const uint8_t*>(plain.data()), &size, out.data());
    out.resize(size);
    return out;
}

// A small table shaped like the product's: start page, script, style sheet, icon, a folder.
class AssetTableTest : public ::testing::Test {
protected:
    AssetTableTest() {
        add("/index.html", "<!doctype html><title>start</title>");
        add("/assets/index-abc.js", "console.log('bundle')");
        add("/assets/index-abc.css", "body{margin:0}");
        add("/icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>");
        add("/docs/index.html", "<p>docs</p>");
        add("/about.html", "<p>about</p>");
        add("/logo.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
        add("/notes.txt", "plain words");
        add("/emoji \xC3\xA9.html", "<p>e</p>");
    }
    void add(std::string key, std::string plain) {
        keys_.push_back(std::move(key));
        data_.push_back(brotli(plain));
        // Every other file carries a wrong size hint: decoding must not depend on it.
        std::size_t hint = table_.files.size() % 2 ? plain.size() : plain.size() / 2 + 1;
        // files.size() is read before the emplace, so the first file, the 35-byte index.html, gets
        // the hint 35 / 2 + 1 = 18 and the second gets its exact size.
        table_.files.emplace(keys_.back(), EmbeddedFile{std::span<const std::uint8_t>(data_.back()), hint});
    }
    std::list<std::string> keys_;
    // A std::list keeps each byte vector in place as more are added, so the spans stored in the
    // table stay valid; a growing vector could move them.
    std::list<std::vector<std::uint8_t>> data_;
    EmbeddedAssetTable table_;
};

TEST_F(AssetTableTest, ServesByUrlWithFallbacks) {
    struct Case {
        std::string url, key, type;
    };
    // Query and fragment are cut at whichever of ? or # comes first; a path without an extension
    // also tries .html, a folder with a slash tries its index.html, and escapes are decoded before
    // the lookup.
    const Case cases[] = {
        {"shell://localhost/", "/index.html", "text/html"},
        {"shell://localhost", "/index.html", "text/html"},
        {"shell://localhost/index.html", "/index.html", "text/html"},
        {"shell://localhost/assets/index-abc.js?v=1#top", "/assets/index-abc.js", "text/javascript"},
        {"shell://localhost/assets/index-abc.js#top?x", "/assets/index-abc.js", "text/javascript"},
        {"shell://localhost/assets/index-abc.css", "/assets/index-abc.css", "text/css"},
        {"shell://localhost/icon.svg", "/icon.svg", "image/svg+xml"},
        {"shell://localhost/nothing/here", "/index.html", "text/html"},
        {"shell://localhost/settings/", "/index.html", "text/html"},
        // Extensions compare case-sensitively: an unknown .JS path is the start page as HTML.
        {"shell://localhost/assets/INDEX.JS", "/index.html", "text/html"},
        {"shell://localhost/about", "/about.html", "text/html"},
        {"shell://localhost/docs/", "/docs/index.html", "text/html"},
        {"shell://localhost/emoji%20%C3%A9.html", "/emoji \xC3\xA9.html", "text/html"},
        {"shell://localhost/logo.png", "/logo.png", "image/png"},
        {"shell://localhost/notes.txt", "/notes.txt", "text/plain"},
        // Another origin yields the start page.
        {"https://elsewhere.example/icon.svg", "/index.html", "text/html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        AssetResponse response = serveAsset(table_, c.url, "shell://localhost");
        ASSERT_EQ(response.status, 200);
        std::string path = c.url.substr(0, c.url.find_first_of("?#"));
        // The expected bytes are looked up on their own, so each case checks both the chosen key
        // and the decompressed body.
        auto expected = lookupAsset(table_, c.key);
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(response.body, expected->bytes);
        // Without a policy there are exactly two headers: the content type first, then
        // Access-Control-Allow-Origin set to the origin passed in.
        EXPECT_EQ(response.headers.size(), 2u);
        EXPECT_EQ(response.headers[0], std::make_pair(std::string("Content-Type"), c.type));
        EXPECT_EQ(response.headers[1], std::make_pair(std::string("Access-Control-Allow-Origin"), std::string("shell://localhost")));
    }
}

TEST_F(AssetTableTest, ContentSecurityPolicyOnlyWhenConfigured) {
    for (const auto& [header, value] : serveAsset(table_, "shell://localhost/", "shell://localhost").headers)
        EXPECT_NE(header, "Content-Security-Policy");
    // When a policy is given, its header is added after the other two.
    auto withPolicy = serveAsset(table_, "shell://localhost/", "shell://localhost", "default-src 'self'");
    EXPECT_EQ(withPolicy.headers.back().first, "Content-Security-Policy");
}

TEST(AssetLookup, MissingStartPageIsServerError) {
    EmbeddedAssetTable empty;
    // An empty table has no start page, so even the fallback fails: status 500, with the requested
    // path, minus its leading slash, in the body.
    AssetResponse response = serveAsset(empty, "shell://localhost/patients", "shell://localhost");
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), "asset not found: patients");
}

TEST(ContentType, SignaturesFirstThenExtension) {
    struct Case {
        std::string bytes, path, type;
    };
    // Byte signatures decide before the extension, as in x.bin and the extensionless photo.
    // Extensions compare case-sensitively, and an unknown or missing one falls back to text/html.
    const Case cases[] = {
        {std::string("\x89PNG\r\n\x1a\n", 8), "x.bin", "image/png"},
        {"\xff\xd8\xff\xe0", "photo", "image/jpeg"},
        {"GIF89a...", "a.gif", "image/gif"},
        {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "a.webp", "image/webp"},
        {"PK\x03\x04zip", "a.zip", "application/zip"},
        {"%PDF-1.7", "doc.pdf", "application/pdf"},
        {"wOF2data", "font.woff2", "font/woff2"},
        {std::string("\0\0\0\x18" "ftypmp42", 12), "clip.mp4", "video/mp4"},
        {"OggS", "a.ogg", "audio/ogg"},
        // SVG comes from the path alone, whatever the bytes.
        {std::string("\x89PNG\r\n\x1a\n", 8), "pic.svg", "image/svg+xml"},
        // Text has no signature: the extension decides, so scripts stay scripts.
        {"export const a = 1;", "m.mjs", "text/javascript"},
        {"{\"a\":1}", "data.json", "application/json"},
        {"{}", "data.jsonld", "application/ld+json"},
        {"a,b", "t.csv", "text/csv"},
        {"x", "a.less", "text/css"},
        {"x", "a.ico", "image/vnd.microsoft.icon"},
        {"x", "a.rtf", "application/rtf"},
        {"x", "a.bin", "application/octet-stream"},
        {"x", "a.unknown", "text/html"},
        {"x", "noextension", "text/html"},
        {"x", "UPPER.CSS", "text/html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::uint8_t> bytes = bytesOf(c.bytes);
        EXPECT_EQ(contentTypeFor(bytes, c.path), c.type);
    }
}

TEST(PercentDecoding, InvalidSequencesBecomeReplacementCharacter) {
    using sanelo::percentDecodeLossy;
    EXPECT_EQ(percentDecodeLossy("a%20b"), "a b");
    EXPECT_EQ(percentDecodeLossy("%C3%A9"), "\xC3\xA9");
    EXPECT_EQ(percentDecodeLossy("%FF"), "\xEF\xBF\xBD");
    // Malformed escapes stay as literal text; decoded bytes that are not valid UTF-8 become
    // U+FFFD.
    EXPECT_EQ(percentDecodeLossy("%zz%4"), "%zz%4");
    // One replacement per ill-formed sequence: a truncated three-byte form, an overlong
    // form, an encoded surrogate.
    EXPECT_EQ(percentDecodeLossy("%E2%82x"), "\xEF\xBF\xBDx");
    // In the overlong and surrogate forms no byte begins a valid sequence, so each byte gets its
    // own replacement: two here and three below. The truncated form's two bytes give one.
    EXPECT_EQ(percentDecodeLossy("%C0%AF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(percentDecodeLossy("%ED%A0%80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_TRUE(sanelo::isValidUtf8("\xC3\xA9"));
    EXPECT_FALSE(sanelo::isValidUtf8("\xC3"));
}

TEST(Brotli, CorruptDataIsAnError) {
    // These six bytes are not a valid Brotli stream; brotliDecompress signals this by returning no
    // value.
    std::vector<std::uint8_t> junk{1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(brotliDecompress(junk).has_value());
}

}  // namespace
}  // namespace sanelo::assets
