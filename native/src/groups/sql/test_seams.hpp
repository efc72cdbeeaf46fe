// What only the test build can do to the SQL group: make its threads fail to start.
#pragma once

#include <system_error>
#include <thread>
#include <utility>

#include "config/build_settings.hpp"

namespace sanelo::groups::sql {

namespace seams {
// Test builds only: after `startingFirst` more threads of the group (connection workers, pool
// housekeeping) have started, the next `count` fail to start, as when the system has none to
// spare.
void failThreadStarts(int count, int startingFirst = 0);
// Whether the thread being started is to fail; counts one failure down.
bool takeThreadStartFailure();
}  // namespace seams

// Starts one of the group's threads; throws std::system_error when the system cannot.
template <class Body>
std::thread startThread(Body&& body) {
    if constexpr (config::build::kTestSeams) {
        if (seams::takeThreadStartFailure())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::thread(std::forward<Body>(body));
}

}  // namespace sanelo::groups::sql
