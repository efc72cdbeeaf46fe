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

// Thread contract: thread-safe; the lock is held only to add or take events.
class EventQueue {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using IdSource = std::function<std::string()>;

    explicit EventQueue(Json systemProps, Clock now = std::chrono::system_clock::now, IdSource newSessionId = {});

    // Queues {timestamp, sessionId, eventName, systemProps, props}.
    void add(const std::string& name, Json props);
    std::vector<Json> takeAll();
    // Returns events that could not be delivered, ahead of those queued since.
    void putBack(std::vector<Json> events);
    std::size_t size() const;

private:
    const Json systemProps_;
    const Clock now_;
    const IdSource newSessionId_;

    mutable std::mutex mutex_;
    std::deque<Json> events_;
    std::string sessionId_;
    std::optional<std::chrono::system_clock::time_point> lastEventAt_;
};

// A new random session id (a version 4 UUID).
std::string randomSessionId();

// "2026-12-16T10:20:09.123Z".
std::string isoTimestamp(std::chrono::system_clock::time_point time);

}  // namespace sanelo::groups::aptabase
