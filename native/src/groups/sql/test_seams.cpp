/*
 * Counts thread starts down under one mutex. failThreadStarts arms some successful starts followed
 * by a run of failures, and takeThreadStartFailure, asked once per start, answers whether that
 * start fails.
 */
#include "groups/sql/test_seams.hpp"

#include <mutex>

namespace sanelo::groups::sql::seams {
namespace {

std::mutex mutex;
int startsBeforeFailing = 0;
int failingStarts = 0;

}  // namespace

void failThreadStarts(int count, int startingFirst) {
    std::lock_guard lock(mutex);
    failingStarts = count;
    startsBeforeFailing = startingFirst;
}

bool takeThreadStartFailure() {
    std::lock_guard lock(mutex);
    if (failingStarts == 0) return false;
    if (startsBeforeFailing > 0) {
        --startsBeforeFailing;
        return false;
    }
    --failingStarts;
    return true;
}

}  // namespace sanelo::groups::sql::seams
