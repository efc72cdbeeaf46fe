// How often a window may load its page again after the page's process ended by itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace sanelo {

// A page whose process keeps ending (a graphics driver that fails at every start, a page that
// runs out of memory at once) would otherwise be loaded again without end: a few ends within
// the span are recovered from, one more means the window cannot be kept working.
// Thread contract: one thread (the UI thread).
class PageRestartLimit {
public:
    using Clock = std::chrono::steady_clock;

    explicit PageRestartLimit(std::size_t restartsPerSpan = 3, Clock::duration span = std::chrono::minutes(1))
        : restartsPerSpan_(restartsPerSpan), span_(span) {}

    // Records an end of the page at `now`; answers whether the page may be loaded again, which
    // holds while no more than `restartsPerSpan` ends fall within the span before `now`.
    bool recordEnd(Clock::time_point now) {
        while (!ends_.empty() && now - ends_.front() >= span_) ends_.pop_front();
        ends_.push_back(now);
        return ends_.size() <= restartsPerSpan_;
    }

    // How many ends fall within the span before the last one recorded.
    std::size_t recentEnds() const { return ends_.size(); }

private:
    std::size_t restartsPerSpan_;
    Clock::duration span_;
    std::deque<Clock::time_point> ends_;
};

}  // namespace sanelo
