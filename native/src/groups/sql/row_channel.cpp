#include "groups/sql/row_channel.hpp"

#include <thread>

namespace sanelo::groups::sql {

std::shared_ptr<RowChannel> RowChannel::make(std::size_t capacity, Post post, Done done) {
    return std::shared_ptr<RowChannel>(new RowChannel(capacity, std::move(post), std::move(done)));
}

RowChannel::RowChannel(std::size_t capacity, Post post, Done done)
    : batchSize_(std::max<std::size_t>(1, capacity / 2)), post_(std::move(post)), done_(std::move(done)) {
    staged_.reserve(batchSize_);
}

template <class Ready>
bool RowChannel::lingerUntil(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + kLinger;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= until) return false;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }
    return true;
}

void RowChannel::push(Json row) {
    ++held_;
    staged_.push_back(std::move(row));
    if (staged_.size() >= batchSize_) publish();
}

void RowChannel::finish(std::expected<void, std::string> outcome) {
    publish();
    std::unique_lock lock(mutex_);
    end_ = std::move(outcome);
    ready_ = true;
    scheduleDrainLocked(lock);
}

void RowChannel::publish() {
    if (staged_.empty()) return;
    // One batch waits for the drain while the next one is staged: at most two batches
    // (the capacity) are held. A running drain takes a batch within microseconds, far
    // sooner than a sleeping worker would be woken.
    lingerUntil([&] { return !ready_.load(std::memory_order_acquire); });
    std::unique_lock lock(mutex_);
    taken_.wait(lock, [&] { return published_.empty(); });
    published_.swap(staged_);
    ready_ = true;
    scheduleDrainLocked(lock);
}

void RowChannel::scheduleDrainLocked(std::unique_lock<std::mutex>& lock) {
    if (draining_) return;
    draining_ = true;
    lock.unlock();
    post_([self = shared_from_this()] { self->drain(); });
}

void RowChannel::drain() {
    auto& collected = collected_.get_ref<Json::array_t&>();
    while (true) {
        std::optional<std::expected<void, std::string>> end;
        {
            std::unique_lock lock(mutex_);
            if (published_.empty() && !end_) {
                lock.unlock();
                // Batches of a running statement come microseconds apart, much sooner than
                // a newly posted drain would start: wait briefly before letting go.
                if (lingerUntil([&] { return ready_.load(std::memory_order_acquire); })) continue;
                lock.lock();
                if (published_.empty() && !end_) {
                    draining_ = false;
                    return;
                }
            }
            // The emptied buffer goes back to the producer: buffers circulate between the
            // two threads instead of being allocated on one and freed on the other.
            taking_.swap(published_);
            if (taking_.empty()) {
                end = std::move(end_);
                end_.reset();
            }
            ready_ = end_.has_value();
            taken_.notify_one();
        }
        held_ -= taking_.size();
        for (auto& row : taking_) collected.push_back(std::move(row));
        taking_.clear();
        if (end) {
            // The stream has ended: `draining_` stays set, so no further drain is scheduled.
            if (*end) done_(std::move(collected_));
            else done_(std::unexpected(std::move(end->error())));
            return;
        }
    }
}

}  // namespace sanelo::groups::sql
