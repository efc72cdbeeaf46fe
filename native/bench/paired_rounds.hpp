// Figures and their baselines measured in the same rounds: a ratio is taken within each round,
// so that a change in the machine's load during the run moves both sides of it alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace sanelo::bench {

// The median of the rounds' own ratios (figure / baseline) and the lowest and highest of them.
struct PairedRatio {
    double median = 0, low = 0, high = 0;
};

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

inline PairedRatio pairedRatio(const std::vector<double>& figures, const std::vector<double>& baselines) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < figures.size() && i < baselines.size(); ++i)
        if (baselines[i] > 0) ratios.push_back(figures[i] / baselines[i]);
    if (ratios.empty()) return {};
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    return {median(ratios), *low, *high};
}

// "1.23x (1.10-1.41)": the median ratio and its spread over the rounds.
inline void printRatio(const char* label, const PairedRatio& ratio) {
    std::printf("%s%.2fx (%.2f-%.2f)\n", label, ratio.median, ratio.low, ratio.high);
}

// Seconds that `work` takes.
template <typename Work>
double secondsOf(Work&& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Calls of `work` per timed block: doubled until a block lasts `blockSeconds`, so that a call
// much shorter than the clock's step is still timed well.
template <typename Work>
int callsPerBlock(Work&& work, double blockSeconds) {
    int calls = 1;
    while (calls < (1 << 24) && secondsOf([&] { for (int i = 0; i < calls; ++i) work(); }) < blockSeconds) calls *= 2;
    return calls;
}

}  // namespace sanelo::bench
