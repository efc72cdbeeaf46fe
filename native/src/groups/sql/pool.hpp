// The connection pool of one open database.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "groups/sql/connection.hpp"

namespace sanelo::groups::sql {

inline constexpr const char* kPoolTimedOut = "pool timed out while waiting for an open connection";
inline constexpr const char* kPoolClosed = "attempted to acquire a connection on a closed pool";

struct PoolOptions {
    std::size_t maxConnections = 10;
    // How long an acquire waits for a connection to come free before it fails.
    std::chrono::milliseconds acquireTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(600)};
    // A connection this old is closed instead of being handed out again.
    std::chrono::milliseconds maxLifetime{std::chrono::seconds(1800)};
    // How long the exit lets running statements finish before it interrupts them.
    std::chrono::milliseconds exitGrace{std::chrono::seconds(3)};
    ConnectionOptions connection;
};

class Pool;

// A connection handed out by the pool; destroying the lease gives it back.
// Thread contract: one owner at a time; may be destroyed on any thread.
class Lease {
public:
    Lease(std::shared_ptr<Pool> pool, std::shared_ptr<Connection> connection);
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) noexcept;
    ~Lease();
    Connection& connection() const { return *connection_; }

private:
    void giveBack();
    std::shared_ptr<Pool> pool_;
    std::shared_ptr<Connection> connection_;
};

// Hands out at most `maxConnections` connections: an idle one when there is one (checked
// first), else a newly opened one, else the first connection given back within the acquire
// timeout. Idle and old connections are closed by the pool's housekeeping thread, which also
// ends waits that time out. The pool lives until it is closed and every connection is gone.
// Thread contract: thread-safe; acquire() never waits for a file to open, so any thread may
// call it. Callbacks run on whichever thread settles them (the caller, a thread giving a
// connection back, the housekeeping thread, or the worker of a connection just opened),
// never under the pool's lock.
class Pool : public std::enable_shared_from_this<Pool> {
public:
    using Acquired = std::move_only_function<void(std::expected<Lease, std::string>)>;

    // Opens the first connection and checks it, so that a file that cannot be used fails here.
    static std::expected<std::shared_ptr<Pool>, std::string> open(std::filesystem::path file, PoolOptions options);

    void acquire(Acquired onAcquired);
    // Stops handing out connections to new callers. With `failWaiting` the callers already
    // waiting get the closed-pool error; otherwise they are still served. Connections in use
    // are closed as they come back; `onClosed` runs once the last connection is closed.
    void close(bool failWaiting, std::move_only_function<void()> onClosed);
    // Interrupts the statement running on each open connection (see Connection::interrupt).
    void interruptRunning();

    std::size_t openConnections() const;
    std::size_t idleConnections() const;
    // The most connections that were open at the same time.
    std::size_t peakOpenConnections() const;

private:
    friend class Lease;
    struct Waiter {
        Acquired onAcquired;
        std::chrono::steady_clock::time_point deadline;
    };
    struct IdleConnection {
        std::shared_ptr<Connection> connection;
        std::chrono::steady_clock::time_point idleSince;
    };
    using Clock = std::chrono::steady_clock;

    Pool(std::filesystem::path file, PoolOptions options);
    void giveBack(std::shared_ptr<Connection> connection);
    bool expired(const IdleConnection& idle, Clock::time_point now) const;
    std::shared_ptr<Connection> takeIdleLocked(Clock::time_point now);
    void countOpenedLocked();
    // Opens a connection for a slot already counted in `open_` and hands it to `onAcquired`
    // from the new connection's worker; on failure frees the slot.
    void openCounted(Acquired onAcquired);
    void serveWaiters(std::unique_lock<std::mutex>& lock);
    void housekeep();

    const std::filesystem::path file_;
    const PoolOptions options_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<IdleConnection> idle_;  // most recently used last
    std::deque<Waiter> waiters_;
    std::vector<std::shared_ptr<Connection>> retired_;  // to be closed by housekeeping
    std::vector<std::weak_ptr<Connection>> opened_;  // every connection opened, for interrupting
    std::size_t open_ = 0;  // idle, in use, being opened, or retired and not yet closed
    std::size_t peakOpen_ = 0;
    // When housekeeping next wakes by itself; a connection given back that expires no sooner
    // need not wake it (it looks at every idle connection whenever it wakes).
    Clock::time_point housekeepingWakesAt_ = Clock::time_point::max();
    bool closed_ = false;
    bool failWaiting_ = false;
    bool finished_ = false;
    std::vector<std::move_only_function<void()>> onClosed_;
};

}  // namespace sanelo::groups::sql
