// Serving the script bundle per request (look-up + Brotli decode), against a plain copy of
// the same bytes measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>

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

// Baseline: copying the already-plain bundle, the least any serving could cost.
void CopyPlainBundle(benchmark::State& state) {
    auto plain = sanelo::assets::serveAsset(table(), bundleUrl(), "shell://localhost").body;
    for (auto _ : state) {
        std::vector<std::uint8_t> copy(plain.size());
        std::memcpy(copy.data(), plain.data(), plain.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(plain.size()) * state.iterations());
}

BENCHMARK(CopyPlainBundle)->Unit(benchmark::kMicrosecond);
BENCHMARK(ServeBundle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
