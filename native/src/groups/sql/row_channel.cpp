#include "groups/sql/row_channel.hpp"

#include <algorithm>
#include <thread>
#include <utility>

namespace sanelo::groups::sql {

std::shared_ptr<RowChannel> RowChannel::make(std::size_t capacity, Post post, Done done) {
    return std::shared_ptr<RowChannel>(new RowChannel(capacity, std::move(post), std::move(done)));
}

RowChannel::RowChannel(std::size_t capacity, Post post, Done done)
    : batchSize_(std::max<std::size_t>(1, capacity / 2)), post_(std::move(post)), done_(std::move(done)) {}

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

void RowChannel::rowWritten() {
    ++held_;
    if (++stagedRows_ >= batchSize_) publish();
}

void RowChannel::finish(std::expected<void, std::string> outcome) {
    if (!handedOver_) {
        // Nothing has crossed yet, so no drain exists and every row is still staged.
        held_ = 0;
        if (!outcome) {
            done_(std::unexpected(std::move(outcome.error())));
            return;
        }
        std::string text;
        text.reserve(staged_.size() + 2);
        text += '[';
        text += staged_;
        text += ']';
        done_(ipc::JsonText{std::move(text)});
        return;
    }
    publish();
    std::unique_lock lock(mutex_);
    end_ = std::move(outcome);
    ready_ = true;
    scheduleDrainLocked(lock);
}

void RowChannel::publish() {
    if (stagedRows_ == 0) return;
    handedOver_ = true;
    // One batch waits for the drain while the next one is staged: at most two batches
    // (the capacity) are held. A running drain takes a batch within microseconds, far
    // sooner than a sleeping worker would be woken.
    lingerUntil([&] { return !ready_.load(std::memory_order_acquire); });
    std::unique_lock lock(mutex_);
    taken_.wait(lock, [&] { return publishedRows_ == 0; });
    published_.swap(staged_);
    publishedRows_ = std::exchange(stagedRows_, 0);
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
    while (true) {
        std::optional<std::expected<void, std::string>> end;
        std::size_t rows = 0;
        {
            std::unique_lock lock(mutex_);
            if (publishedRows_ == 0 && !end_) {
                lock.unlock();
                // Batches of a running statement come microseconds apart, much sooner than
                // a newly posted drain would start: wait briefly before letting go.
                if (lingerUntil([&] { return ready_.load(std::memory_order_acquire); })) continue;
                lock.lock();
                if (publishedRows_ == 0 && !end_) {
                    draining_ = false;
                    return;
                }
            }
            // A fresh buffer, made here, goes to the producer for a later batch.
            taking_.swap(published_);
            rows = std::exchange(publishedRows_, 0);
            if (rows == 0) {
                end = std::move(end_);
                end_.reset();
            }
            ready_ = end_.has_value();
            taken_.notify_one();
        }
        held_ -= rows;
        if (rows != 0) {
            // Batches are kept as they came and joined once at the end: the answer is
            // allocated once at its full size rather than regrown (and its pages touched
            // afresh) batch after batch.
            collectedSize_ += taking_.size();
            const std::size_t capacity = taking_.capacity();
            batches_.push_back(std::move(taking_));
            taking_ = std::string();
            taking_.reserve(capacity);
        }
        if (end) {
            // The stream has ended: `draining_` stays set, so no further drain is scheduled.
            if (*end) {
                std::string text;
                text.reserve(collectedSize_ + 2);
                text += '[';
                for (const std::string& batch : batches_) text += batch;
                text += ']';
                done_(ipc::JsonText{std::move(text)});
                batches_.clear();  // after the answer has gone, so that freeing them does not delay it
            } else {
                done_(std::unexpected(std::move(end->error())));
            }
            return;
        }
    }
}

}  // namespace sanelo::groups::sql
