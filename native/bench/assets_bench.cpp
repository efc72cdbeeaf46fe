// Serving the script bundle per request (look-up + Brotli decode), against a plain copy of
// the same bytes measured in the same run.
#include <benchmark/benchmark.h>

#include <brotli/decode.h>

#include "assets/asset_table.hpp"

namespace {

const sanelo::assets::EmbeddedAssetTable& table() {
    static const auto instance = sanelo::assets::makeEmbeddedAssetTable();
    return instance;
}

std::string bundleUrl() {
    for (const auto& [key, data] : table().files)
        if (key.ends_with(".js")) return "shell://localhost" + std::string(key);
    return "shell://localhost/index.html";
}

void ServeBundle(benchmark::State& state) {
    const std::string url = bundleUrl();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto response = sanelo::assets::serveAsset(table(), url, "shell://localhost");
        bytes = response.body.size();
        benchmark::DoNotOptimize(response.body.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    state.counters["plain_bytes"] = static_cast<double>(bytes);
}

// Baseline: the Brotli library's one-shot decode into a buffer already of the right size,
// the least any serving of compressed files could cost.
void DecodeIntoSizedBuffer(benchmark::State& state) {
    std::string url = bundleUrl();
    std::string key = url.substr(std::string("shell://localhost").size());
    auto compressed = table().files.at(key).compressed;
    std::size_t plainSize = sanelo::assets::serveAsset(table(), url, "shell://localhost").body.size();
    std::vector<std::uint8_t> out(plainSize);
    for (auto _ : state) {
        std::size_t size = out.size();
        BrotliDecoderDecompress(compressed.size(), compressed.data(), &size, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(plainSize) * state.iterations());
}

BENCHMARK(DecodeIntoSizedBuffer)->Unit(benchmark::kMicrosecond);
BENCHMARK(ServeBundle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
