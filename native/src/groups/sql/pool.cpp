/*
 * Runs one mutex-guarded pool whose callbacks always run after that lock is released. acquire
 * serves a caller from the idle list, from a new connection whose slot is counted before the file
 * opens, or queues it as a waiter. A Lease returns its connection through giveBack, which hands it
 * to the first waiter or parks it idle. A detached housekeeping thread, woken through wake_, fails
 * waiters past their deadline, closes retired and expired connections and serves waiters. Once the
 * pool is closed and every connection is closed, it runs the close callbacks and returns.
 */
#include "groups/sql/pool.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

#include "groups/sql/test_seams.hpp"

namespace sanelo::groups::sql {

Lease::Lease(std::shared_ptr<Pool> pool, std::shared_ptr<Connection> connection)
    : pool_(std::move(pool)), connection_(std::move(connection)) {}

// The connection this lease held is given back before the other's is taken, so reassigning a lease
// never drops a connection unreturned; the self check keeps it from giving back the connection it
// would keep.
Lease& Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        giveBack();
        pool_ = std::move(other.pool_);
        connection_ = std::move(other.connection_);
    }
    return *this;
}

Lease::~Lease() { giveBack(); }

// Both pointers are reset, so a later call, such as the destructor after a move, gives nothing
// back twice.
void Lease::giveBack() {
    if (pool_ && connection_) pool_->giveBack(std::move(connection_));
    pool_.reset();
    connection_.reset();
}

Pool::Pool(std::filesystem::path file, PoolOptions options) : file_(std::move(file)), options_(std::move(options)) {}

std::expected<std::shared_ptr<Pool>, std::string> Pool::open(std::filesystem::path file, PoolOptions options) {
    // Built with new because the constructor is private, which make_shared could not reach.
    std::shared_ptr<Pool> pool(new Pool(std::move(file), std::move(options)));
    auto first = Connection::open(pool->file_, pool->options_.connection);
    if (!first) return std::unexpected(std::move(first.error()));
    pool->opened_.push_back(*first);
    pool->idle_.push_back(IdleConnection{std::move(*first), Clock::now()});
    // The first connection opens on the caller's thread, so the count starts at 1 and a file that
    // cannot be used fails before any thread starts.
    pool->open_ = pool->peakOpen_ = 1;
    // Housekeeping keeps the pool alive until it has been closed and emptied.
    try {
        // Detached: nothing joins it, and its end is reported through the close callbacks instead.
        startThread([pool] { pool->housekeep(); }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the open fails, and its connection closes with it.
        pool->idle_.front().connection->close();
        return std::unexpected(std::string(kCrashedWorker));
    }
    return pool;
}

std::size_t Pool::openConnections() const {
    std::lock_guard lock(mutex_);
    return open_;
}

std::size_t Pool::idleConnections() const {
    std::lock_guard lock(mutex_);
    return idle_.size();
}

std::size_t Pool::peakOpenConnections() const {
    std::lock_guard lock(mutex_);
    return peakOpen_;
}

// Either limit expires a connection: with idleTimeout 600 s and maxLifetime 1800 s, one idle for
// 10 s but opened 1800 s ago is expired.
bool Pool::expired(const IdleConnection& idle, Clock::time_point now) const {
    return now - idle.idleSince >= options_.idleTimeout ||
           now - idle.connection->openedAt() >= options_.maxLifetime;
}

// Takes the most recently used first, so older idle ones keep aging toward the idle timeout. A
// rejected one moves to retired_, still counted in open_, until housekeeping closes it.
std::shared_ptr<Connection> Pool::takeIdleLocked(Clock::time_point now) {
    while (!idle_.empty()) {
        IdleConnection candidate = std::move(idle_.back());
        idle_.pop_back();
        // The check before hand-out: a connection whose worker has died is never handed out.
        if (candidate.connection->alive() && !expired(candidate, now)) return std::move(candidate.connection);
        retired_.push_back(std::move(candidate.connection));
        wake_.notify_all();
    }
    return nullptr;
}

void Pool::countOpenedLocked() {
    ++open_;
    peakOpen_ = std::max(peakOpen_, open_);
}

void Pool::openCounted(Acquired onAcquired) {
    Connection::open(file_, options_.connection,
                     [self = shared_from_this(), onAcquired = std::move(onAcquired)](
                         std::expected<std::shared_ptr<Connection>, std::string> connection) mutable {
                         {
                             std::lock_guard lock(self->mutex_);
                             if (!connection) {
                                 --self->open_;
                                 self->wake_.notify_all();  // the freed slot may serve a waiting caller
                             } else {
                                 // Dead entries are pruned on each successful open, so opened_
                                 // holds no more than the connections still alive plus those
                                 // closed since.
                                 std::erase_if(self->opened_,
                                               [](const std::weak_ptr<Connection>& c) { return c.expired(); });
                                 self->opened_.push_back(*connection);
                             }
                         }
                         if (!connection) onAcquired(std::unexpected(std::move(connection.error())));
                         else onAcquired(Lease(self, std::move(*connection)));
                     });
}

void Pool::interruptRunning() {
    // Strong references are copied under the lock and interrupted after it is released, so
    // interrupt never runs under the pool's lock.
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard lock(mutex_);
        for (const auto& weak : opened_)
            if (auto connection = weak.lock()) open.push_back(std::move(connection));
    }
    for (const auto& connection : open) connection->interrupt();
}

void Pool::acquire(Acquired onAcquired) {
    std::unique_lock lock(mutex_);
    if (closed_) {
        lock.unlock();
        onAcquired(std::unexpected(std::string(kPoolClosed)));
        return;
    }
    // While anyone waits, a new caller skips the idle list and queues behind them, keeping
    // first-come order.
    if (waiters_.empty()) {
        if (auto connection = takeIdleLocked(Clock::now())) {
            lock.unlock();
            onAcquired(Lease(shared_from_this(), std::move(connection)));
            return;
        }
        if (open_ < options_.maxConnections) {
            countOpenedLocked();
            lock.unlock();
            openCounted(std::move(onAcquired));
            return;
        }
    }
    // Every wait uses the same acquireTimeout, so the queue stays sorted by deadline; the wake
    // makes housekeeping recompute its sleep with this deadline.
    waiters_.push_back(Waiter{std::move(onAcquired), Clock::now() + options_.acquireTimeout});
    wake_.notify_all();
}

void Pool::giveBack(std::shared_ptr<Connection> connection) {
    std::unique_lock lock(mutex_);
    const auto now = Clock::now();
    // A dead or over-age connection is retired even when callers wait; a closed pool still serves
    // the waiters that close left queued.
    const bool reusable = connection->alive() && now - connection->openedAt() < options_.maxLifetime;
    if (!reusable || (closed_ && waiters_.empty())) {
        retired_.push_back(std::move(connection));
        wake_.notify_all();
        return;
    }
    if (!waiters_.empty()) {
        Waiter waiter = std::move(waiters_.front());
        waiters_.pop_front();
        lock.unlock();
        waiter.onAcquired(Lease(shared_from_this(), std::move(connection)));
        return;
    }
    // Example: given back at 100 s, opened at 0 s, idleTimeout 600 s, maxLifetime 1800 s gives
    // min(700, 1800) = 700 s.
    const auto expiresAt = std::min(now + options_.idleTimeout, connection->openedAt() + options_.maxLifetime);
    idle_.push_back(IdleConnection{std::move(connection), now});
    // Waking housekeeping for every statement would cost each one a thread wake-up.
    if (expiresAt < housekeepingWakesAt_) wake_.notify_all();
}

void Pool::close(bool failWaiting, std::move_only_function<void()> onClosed) {
    std::unique_lock lock(mutex_);
    // Once housekeeping has finished, a late close only runs its callback at once.
    if (finished_) {
        lock.unlock();
        if (onClosed) onClosed();
        return;
    }
    closed_ = true;
    if (onClosed) onClosed_.push_back(std::move(onClosed));
    std::deque<Waiter> refused;
    if (failWaiting) refused.swap(waiters_);
    wake_.notify_all();
    lock.unlock();
    for (auto& waiter : refused) waiter.onAcquired(std::unexpected(std::string(kPoolClosed)));
}

// Called with the lock held; it drops the lock around each callback and open, and returns holding
// it. It stops when every slot is taken and no idle connection is left.
void Pool::serveWaiters(std::unique_lock<std::mutex>& lock) {
    while (!waiters_.empty()) {
        if (auto connection = takeIdleLocked(Clock::now())) {
            Waiter waiter = std::move(waiters_.front());
            waiters_.pop_front();
            lock.unlock();
            waiter.onAcquired(Lease(shared_from_this(), std::move(connection)));
            lock.lock();
            continue;
        }
        if (open_ >= options_.maxConnections) return;
        countOpenedLocked();
        Waiter waiter = std::move(waiters_.front());
        waiters_.pop_front();
        lock.unlock();
        openCounted(std::move(waiter.onAcquired));
        lock.lock();
    }
}

void Pool::housekeep() {
    std::unique_lock lock(mutex_);
    while (true) {
        const auto now = Clock::now();
        std::vector<Acquired> timedOut;
        // Every wait has the same timeout, so the earliest deadline is at the front.
        while (!waiters_.empty() && waiters_.front().deadline <= now) {
            timedOut.push_back(std::move(waiters_.front().onAcquired));
            waiters_.pop_front();
        }
        for (auto it = idle_.begin(); it != idle_.end();) {
            if (closed_ || expired(*it, now)) {
                retired_.push_back(std::move(it->connection));
                it = idle_.erase(it);
            } else {
                ++it;
            }
        }
        // Callbacks and closes run unlocked; open_ drops only after the closes, so a slot stays
        // counted until its connection is really closed. The loop restarts because anything may
        // have changed meanwhile.
        if (!timedOut.empty() || !retired_.empty()) {
            std::vector<std::shared_ptr<Connection>> closing;
            closing.swap(retired_);
            lock.unlock();
            for (auto& onAcquired : timedOut) onAcquired(std::unexpected(std::string(kPoolTimedOut)));
            for (auto& connection : closing) connection->close();
            const std::size_t closed = closing.size();
            closing.clear();
            timedOut.clear();
            lock.lock();
            open_ -= closed;
            continue;
        }
        // A waiter may be left queued while the pool was full; a freed slot or idle connection now
        // lets it be served.
        if (!waiters_.empty() && (open_ < options_.maxConnections || !idle_.empty())) {
            serveWaiters(lock);
            continue;
        }
        // Only here does finished_ become true, so callbacks registered by close run exactly once,
        // here or directly in close afterwards.
        if (closed_ && open_ == 0 && waiters_.empty()) {
            finished_ = true;
            auto callbacks = std::move(onClosed_);
            onClosed_.clear();
            lock.unlock();
            for (auto& callback : callbacks) callback();
            return;
        }
        // The sleep ends at the earliest of the front waiter's deadline and each idle connection's
        // idle or lifetime expiry; housekeepingWakesAt_ lets giveBack skip a wake that would not
        // move it earlier.
        std::optional<Clock::time_point> next;
        auto consider = [&](Clock::time_point at) { next = next ? std::min(*next, at) : at; };
        if (!waiters_.empty()) consider(waiters_.front().deadline);
        for (const auto& idle : idle_) {
            consider(idle.idleSince + options_.idleTimeout);
            consider(idle.connection->openedAt() + options_.maxLifetime);
        }
        housekeepingWakesAt_ = next.value_or(Clock::time_point::max());
        if (next) wake_.wait_until(lock, *next);
        else wake_.wait(lock);
        // Awake: it looks at everything again before it sleeps, so any change may wake it.
        housekeepingWakesAt_ = Clock::time_point::max();
    }
}

}  // namespace sanelo::groups::sql
