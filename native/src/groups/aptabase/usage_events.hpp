// Usage events: queued by the page's calls, uploaded in batches by a periodic loop on the
// application runtime and once more, blocking, when the program exits.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/steady_timer.hpp>

#include "groups/aptabase/analytics_client.hpp"
#include "groups/aptabase/event_queue.hpp"

namespace sanelo::groups::aptabase {

// The most events sent in one request.
inline constexpr std::size_t kBatchSize = 25;

// The longest the exit waits for usage events, the upload in flight included: the queue is
// in memory only, and the window is already gone.
inline constexpr std::chrono::seconds kExitUploadTime{3};

// Thread contract: track() and uploadNow() from any thread; startLoop() once, then stop()
// once (not from the loop's executor).
class UsageEvents : public std::enable_shared_from_this<UsageEvents> {
public:
    using Log = std::function<void(const std::string&)>;

    // Without a client (no known service for the key) events are accepted and dropped.
    UsageEvents(std::optional<AnalyticsClient> client, Json systemProps, EventQueue::Clock now = std::chrono::system_clock::now,
                Log log = {});

    // Queues the event. While the service cannot be reached the queue keeps the newest
    // kMaxQueuedEvents; the first event dropped after the last delivery is logged, no other.
    void track(const std::string& name, Json props);
    // Sends every queued event, at most kBatchSize per request. Events of a request that gets
    // a server error (5xx) go back into the queue; events of a request answered with any
    // other failure status are dropped. A request that does not reach the service ends the
    // upload: its events and those not yet sent go back into the queue. Failures are only
    // logged.
    void uploadNow();
    void startLoop(asio::any_io_executor executor, std::chrono::milliseconds interval);
    // Ends the loop and its upload in flight, then uploads what is queued, within
    // kExitUploadTime in all and stopping at the first request that fails.
    void stop();

    std::size_t queued() const { return queue_.size(); }

private:
    struct Bounds {
        std::optional<std::chrono::steady_clock::time_point> deadline;
        // Ends the upload, the request in flight included.
        const std::atomic<bool>* cancel = nullptr;
        bool stopAtFirstFailure = false;
    };
    void upload(const Bounds& bounds);
    void scheduleNext();
    void noteDropped(std::size_t count);

    std::optional<AnalyticsClient> client_;
    EventQueue queue_;
    Log log_;
    // Uploads run one at a time, so events put back by one are seen by the next.
    std::mutex uploadMutex_;
    std::atomic<bool> stopped_{false};
    // Set once events have been dropped; cleared when an upload reaches the service.
    std::atomic<bool> dropping_{false};
    // Used only on the timer's strand after startLoop().
    std::unique_ptr<asio::steady_timer> timer_;
    std::chrono::milliseconds interval_{0};
};

}  // namespace sanelo::groups::aptabase
