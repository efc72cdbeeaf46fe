// The usage events waiting for upload, and the session they belong to. Memory only.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ipc/command.hpp"

namespace sanelo::groups::aptabase {

using Json = ipc::Json;

// A session ends after this long without an event.
inline constexpr std::chrono::seconds kSessionTimeout{4 * 60 * 60};

// The most events kept while the service cannot be reached: about an hour of heavy use, a
// few hundred kilobytes. Beyond it the oldest go first.
inline constexpr std::size_t kMaxQueuedEvents = 1000;

// One queued event; the system properties, the same for every event, are added when it is sent.
struct QueuedEvent {
    std::string timestamp;
    std::string sessionId;
    std::string eventName;
    Json props;
};

// Thread contract: thread-safe; the lock is held only to add or take events.
class EventQueue {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using IdSource = std::function<std::string()>;

    explicit EventQueue(Json systemProps, Clock now = std::chrono::system_clock::now, IdSource newSessionId = {},
                        std::size_t capacity = kMaxQueuedEvents);

    // Queues the event with the time and the session; answers how many of the oldest events
    // were dropped to keep within the capacity.
    std::size_t add(const std::string& name, Json props);
    std::vector<QueuedEvent> takeAll();
    // Returns events that could not be delivered, ahead of those queued since; answers how many
    // of the oldest were dropped to keep within the capacity.
    std::size_t putBack(std::vector<QueuedEvent> events);
    std::size_t size() const;
    std::size_t capacity() const { return capacity_; }
    // The event as the service takes it: {timestamp, sessionId, eventName, systemProps, props}.
    Json toWire(const QueuedEvent& event) const;

private:
    std::size_t dropOverflow();

    const Json systemProps_;
    const Clock now_;
    const IdSource newSessionId_;
    const std::size_t capacity_;

    mutable std::mutex mutex_;
    std::deque<QueuedEvent> events_;
    std::string sessionId_;
    std::optional<std::chrono::system_clock::time_point> lastEventAt_;
};

// A new random session id (a version 4 UUID).
std::string randomSessionId();

// "2026-12-16T10:20:09.123Z".
std::string isoTimestamp(std::chrono::system_clock::time_point time);

}  // namespace sanelo::groups::aptabase
