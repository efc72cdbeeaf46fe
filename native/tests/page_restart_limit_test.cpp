/*
 * Tests PageRestartLimit. Each recordEnd call records a page end at a given time and returns
 * whether another restart is still allowed: three ends are allowed, and a fourth is refused when
 * all four fall less than a minute apart.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/page_restart_limit.hpp"

namespace sanelo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct EndsCase {
    const char* name;
    std::vector<milliseconds> endsAt;  // since the program started
    bool lastMayRestart;
};

TEST(PageRestartLimit, AllowsThreeRestartsWithinAMinuteAndRefusesTheFourth) {
    const std::vector<EndsCase> cases = {
        {"a single end", {seconds(5)}, true},
        {"three ends at once", {seconds(1), seconds(1), seconds(1)}, true},
        {"four ends within a minute", {seconds(0), seconds(10), seconds(20), seconds(59)}, false},
        {"four ends in the same instant", {seconds(3), seconds(3), seconds(3), seconds(3)}, false},
        // The first end has left the span when the fourth comes: three recent ones remain.
        {"the fourth a minute after the first", {seconds(0), seconds(10), seconds(20), seconds(60)}, true},
        {"ends spread over minutes", {seconds(0), seconds(40), seconds(80), seconds(120), seconds(160)}, true},
    };
    for (const EndsCase& c : cases) {
        PageRestartLimit limit;
        // Times are offsets from a default-constructed time_point, so each case is independent of
        // the real clock.
        const PageRestartLimit::Clock::time_point start{};
        bool mayRestart = true;
        // Only the last call's answer is checked. In the 60-second case, the first and fourth ends
        // are exactly a minute apart, so the first no longer counts and the fourth is allowed.
        for (milliseconds at : c.endsAt) mayRestart = limit.recordEnd(start + at);
        EXPECT_EQ(mayRestart, c.lastMayRestart) << c.name;
    }
}

}  // namespace
}  // namespace sanelo
