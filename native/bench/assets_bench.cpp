// Serving the script bundle per request (look-up + Brotli decode), against the Brotli
// library's one-shot decode of the same bytes into a buffer already of the right size (the
// least any serving of compressed files could cost). The two take turns in rounds, each timed
// over a block of calls long enough for the clock; prints the median of the rounds' own
// ratios with their spread. Not pass/fail.
#include <brotli/decode.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assets/asset_table.hpp"
#include "paired_rounds.hpp"

namespace {

using sanelo::bench::secondsOf;

constexpr int kRounds = 15;
constexpr double kBlockSeconds = 0.2;

const sanelo::assets::EmbeddedAssetTable& table() {
    static const auto instance = sanelo::assets::makeEmbeddedAssetTable();
    return instance;
}

std::string bundleUrl() {
    for (const auto& [key, data] : table().files)
        if (key.ends_with(".js")) return "shell://localhost" + std::string(key);
    return "shell://localhost/index.html";
}

}  // namespace

int main() {
    const std::string url = bundleUrl();
    const std::string key = url.substr(std::string("shell://localhost").size());
    const auto& compressed = table().files.at(key).compressed;
    const std::size_t plainSize = sanelo::assets::serveAsset(table(), url, "shell://localhost").body.size();
    std::vector<std::uint8_t> out(plainSize);
    volatile std::size_t sink = 0;

    auto serve = [&] { sink = sink + sanelo::assets::serveAsset(table(), url, "shell://localhost").body.size(); };
    auto decode = [&] {
        std::size_t size = out.size();
        BrotliDecoderDecompress(compressed.size(), compressed.data(), &size, out.data());
        sink = sink + size;
    };

    // Calls per block: long enough for the slower side.
    const int calls = sanelo::bench::callsPerBlock(serve, kBlockSeconds);

    std::vector<double> served, decoded;
    for (int round = 0; round < kRounds; ++round) {
        auto block = [&](auto& work) { return secondsOf([&] { for (int i = 0; i < calls; ++i) work(); }) / calls; };
        // The order turns each round, so that neither side always meets the other's leftovers.
        if (round % 2) {
            decoded.push_back(block(decode));
            served.push_back(block(serve));
        } else {
            served.push_back(block(serve));
            decoded.push_back(block(decode));
        }
    }

    using sanelo::bench::median;
    std::printf("script bundle %s: %zu bytes plain, %zu compressed; %d rounds of %d calls each side\n", key.c_str(),
                plainSize, compressed.size(), kRounds, calls);
    std::printf("  one-shot decode into a sized buffer (baseline): %.1f us, %.0f MB/s\n", median(decoded) * 1e6,
                plainSize / median(decoded) / 1e6);
    std::printf("  serveAsset (look-up + decode):                  %.1f us, %.0f MB/s\n", median(served) * 1e6,
                plainSize / median(served) / 1e6);
    sanelo::bench::printRatio("  serving against the baseline, median of the rounds' ratios: ",
                              sanelo::bench::pairedRatio(served, decoded));
    return 0;
}
