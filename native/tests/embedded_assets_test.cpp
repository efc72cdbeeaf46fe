// Checks the table generated from the real front-end build.
#include <gtest/gtest.h>
#include <sodium.h>

#include "assets/asset_table.hpp"

namespace sanelo::assets {
namespace {

// Hashes with libsodium's SHA-256 and encodes the result as padded standard Base64; the buffer
// size includes the terminating NUL, so the text converts straight to std::string, and 32 digest
// bytes become 44 characters.
std::string sha256Base64(const std::vector<std::uint8_t>& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return text;
}

TEST(EmbeddedAssets, StartPageScriptStyleAndIcon) {
    const EmbeddedAssetTable table = makeEmbeddedAssetTable();
    ASSERT_TRUE(table.files.contains("/index.html"));
    for (const auto& [key, data] : table.files) EXPECT_TRUE(key.starts_with("/")) << key;

    // "/" resolves to the start page, which the table stores under "/index.html".
    auto start = lookupAsset(table, "/");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->contentType, "text/html");
    std::string html(start->bytes.begin(), start->bytes.end());

    auto icon = lookupAsset(table, "/icon.svg");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->key, "/icon.svg");
    EXPECT_EQ(icon->contentType, "image/svg+xml");
    EXPECT_NE(html.find("/icon.svg"), std::string::npos);

    // Every script is served as JavaScript and its stored hash is the served bytes' SHA-256. The
    // start page loads the entry script; the others are chunks the page imports when first used.
    std::vector<std::string> served;
    int loadedByStartPage = 0;
    for (const auto& [key, data] : table.files) {
        if (!key.ends_with(".js")) continue;
        // The URL adds a scheme, a host, a query and a fragment to the key, so serveAsset has to
        // strip all of them to find the file.
        AssetResponse script = serveAsset(table, "shell://localhost" + std::string(key) + "?v=1#top", "shell://localhost");
        ASSERT_EQ(script.status, 200);
        // Only the first header is checked, which is expected to be the content type.
        EXPECT_EQ(script.headers[0].second, "text/javascript");
        // A script counts as loaded by the start page when its key appears anywhere in the page's
        // HTML.
        if (html.find(std::string(key)) != std::string::npos) ++loadedByStartPage;
        served.push_back("'sha256-" + sha256Base64(script.body) + "'");
    }
    ASSERT_FALSE(served.empty());
    EXPECT_GE(loadedByStartPage, 1);
    std::sort(served.begin(), served.end());
    std::vector<std::string> stored = table.scriptHashes;
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, served);
    // 53 = "'sha256-" (8) + 44 Base64 characters + the closing quote (1).
    EXPECT_EQ(stored[0].size(), 53u);
    // The start page has no inline scripts, so no inline hashes are stored.
    EXPECT_TRUE(table.inlineScriptHashes.empty());

    bool styleSheet = false;
    for (const auto& [key, data] : table.files)
        if (key.ends_with(".css")) {
            styleSheet = true;
            EXPECT_EQ(lookupAsset(table, key)->contentType, "text/css");
        }
    EXPECT_TRUE(styleSheet);
}

}  // namespace
}  // namespace sanelo::assets
