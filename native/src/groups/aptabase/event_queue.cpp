/*
 * Holds usage events in memory in arrival order, stamping each with its UTC time and a session id
 * that is renewed after kSessionTimeout without events, and bounding the queue by discarding the
 * oldest first. An uploader drains the queue with takeAll, sends, and returns failures with
 * putBack, which places them ahead of anything added meanwhile. toWire attaches the shared system
 * properties to each event only when it is sent. Every method that touches the events or the
 * session state takes the one mutex.
 */
#include "groups/aptabase/event_queue.hpp"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <ctime>

namespace sanelo::groups::aptabase {

std::string randomSessionId() {
    std::array<unsigned char, 16> bytes{};
    // If libsodium cannot be initialised, a fixed id is returned, so every session then shares it.
    if (sodium_init() < 0) return "00000000-0000-4000-8000-000000000000";
    randombytes_buf(bytes.data(), bytes.size());
    // Sets the version nibble to 4 and the top two variant bits to 10, as a version 4 UUID
    // requires.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += hex[bytes[i] >> 4];
        id += hex[bytes[i] & 15];
    }
    return id;
}

std::string isoTimestamp(std::chrono::system_clock::time_point time) {
    auto sinceEpoch = time.time_since_epoch();
    // floor rather than a plain cast keeps the millisecond remainder non-negative for times before
    // the epoch.
    auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[40];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // strftime returns the number of characters written, so the milliseconds and the Z are
    // appended right after the seconds; 40 bytes leave room for both.
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(millis));
    return text;
}

EventQueue::EventQueue(Json systemProps, Clock now, IdSource newSessionId, std::size_t capacity)
    : systemProps_(std::move(systemProps)),
      now_(std::move(now)),
      newSessionId_(newSessionId ? std::move(newSessionId) : IdSource(randomSessionId)),
      capacity_(capacity) {}

std::size_t EventQueue::add(const std::string& name, Json props) {
    // The clock is read and formatted before locking, so the lock covers only the session and
    // queue update.
    auto at = now_();
    std::string timestamp = isoTimestamp(at);
    std::lock_guard lock(mutex_);
    // A new session starts with the first event and whenever the gap since the previous event is
    // kSessionTimeout or more: gaps of 3 h and 3 h keep one session, a gap of 4 h starts another.
    if (!lastEventAt_ || at - *lastEventAt_ >= kSessionTimeout) sessionId_ = newSessionId_();
    lastEventAt_ = at;
    events_.push_back(QueuedEvent{std::move(timestamp), sessionId_, name, std::move(props)});
    return dropOverflow();
}

std::vector<QueuedEvent> EventQueue::takeAll() {
    std::lock_guard lock(mutex_);
    std::vector<QueuedEvent> taken(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
    events_.clear();
    return taken;
}

std::size_t EventQueue::putBack(std::vector<QueuedEvent> events) {
    std::lock_guard lock(mutex_);
    // Inserting at the front keeps returned events ahead of newer ones, so an overflow drops the
    // returned, older events first.
    events_.insert(events_.begin(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    return dropOverflow();
}

// Callers hold the mutex.
std::size_t EventQueue::dropOverflow() {
    std::size_t dropped = 0;
    while (events_.size() > capacity_) {
        events_.pop_front();
        ++dropped;
    }
    return dropped;
}

std::size_t EventQueue::size() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

Json EventQueue::toWire(const QueuedEvent& event) const {
    return Json{{"timestamp", event.timestamp},
                {"sessionId", event.sessionId},
                {"eventName", event.eventName},
                {"systemProps", systemProps_},
                {"props", event.props}};
}

}  // namespace sanelo::groups::aptabase
