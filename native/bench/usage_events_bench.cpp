// Memory held by usage events queued while the analytics service cannot be reached: 100,000
// events tracked offline, against the same events kept the way the queue once kept them (all
// of them, each with its own copy of the system properties), measured in the same run.
// Prints figures; it passes or fails nothing.
#include <malloc.h>

#include <cstdio>
#include <deque>
#include <memory>

#include "groups/aptabase/system_props.hpp"
#include "groups/aptabase/usage_events.hpp"

namespace {

using namespace sanelo::groups::aptabase;

constexpr std::size_t kEvents = 100'000;

std::size_t heapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

Json props(std::size_t i) { return Json{{"name", i % 2 ? "patients" : "schedule"}}; }

}  // namespace

int main() {
    const Json system = systemProps("1.8.2");

    const std::size_t beforeBaseline = heapInUse();
    std::size_t baselineBytes = 0;
    {
        std::deque<Json> unbounded;
        for (std::size_t i = 0; i < kEvents; ++i)
            unbounded.push_back(Json{{"timestamp", isoTimestamp(std::chrono::system_clock::now())},
                                     {"sessionId", "5b0c2f0e-8d4a-4d7e-9a57-3f1d2c6b8e90"},
                                     {"eventName", "screen_view"},
                                     {"systemProps", system},
                                     {"props", props(i)}});
        baselineBytes = heapInUse() - beforeBaseline;
    }

    const std::size_t before = heapInUse();
    // Nothing listens on port 1 of the loopback: every upload fails at once.
    auto usage = std::make_shared<UsageEvents>(AnalyticsClient({"https://127.0.0.1:1", std::nullopt}, "A-EU-0000000001"),
                                               system, std::chrono::system_clock::now, [](const std::string&) {});
    for (std::size_t i = 0; i < kEvents; ++i) {
        usage->track("screen_view", props(i));
        if (i % 10'000 == 9'999) usage->uploadNow();
    }
    const std::size_t boundedBytes = heapInUse() - before;

    std::printf("usage events tracked offline: %zu\n", kEvents);
    std::printf("  unbounded queue (baseline): %zu events, %.1f MB, %.0f bytes per event\n", kEvents,
                static_cast<double>(baselineBytes) / 1e6, static_cast<double>(baselineBytes) / kEvents);
    std::printf("  bounded queue:              %zu events, %.2f MB, %.0f bytes per kept event\n", usage->queued(),
                static_cast<double>(boundedBytes) / 1e6,
                static_cast<double>(boundedBytes) / static_cast<double>(usage->queued()));
    std::printf("  memory against the baseline: %.4f\n",
                static_cast<double>(boundedBytes) / static_cast<double>(baselineBytes));
    return 0;
}
