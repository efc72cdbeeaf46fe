#include "groups/sql/row_channel.hpp"

namespace sanelo::groups::sql {

std::shared_ptr<RowChannel> RowChannel::make(std::size_t capacity, Post post, Done done) {
    return std::shared_ptr<RowChannel>(new RowChannel(capacity, std::move(post), std::move(done)));
}

RowChannel::RowChannel(std::size_t capacity, Post post, Done done)
    : capacity_(capacity == 0 ? 1 : capacity), post_(std::move(post)), done_(std::move(done)) {}

void RowChannel::push(Json row) {
    std::unique_lock lock(mutex_);
    notFull_.wait(lock, [&] { return rows_.size() < capacity_; });
    rows_.push_back(std::move(row));
    scheduleDrainLocked(lock);
}

void RowChannel::finish(std::expected<void, std::string> outcome) {
    std::unique_lock lock(mutex_);
    if (end_) return;
    end_ = std::move(outcome);
    scheduleDrainLocked(lock);
}

std::size_t RowChannel::waiting() const {
    std::lock_guard lock(mutex_);
    return rows_.size();
}

void RowChannel::scheduleDrainLocked(std::unique_lock<std::mutex>& lock) {
    if (draining_) return;
    draining_ = true;
    lock.unlock();
    post_([self = shared_from_this()] { self->drain(); });
}

void RowChannel::drain() {
    while (true) {
        std::deque<Json> batch;
        std::optional<std::expected<void, std::string>> end;
        {
            std::lock_guard lock(mutex_);
            if (rows_.empty() && !end_) {
                draining_ = false;
                return;
            }
            batch.swap(rows_);
            if (end_ && batch.empty()) end = std::move(end_);
            notFull_.notify_all();
        }
        auto& collected = collected_.get_ref<Json::array_t&>();
        for (auto& row : batch) collected.push_back(std::move(row));
        if (end) {
            // The stream has ended: `draining_` stays set so no further drain is scheduled.
            if (*end) done_(std::move(collected_));
            else done_(std::unexpected(std::move(end->error())));
            return;
        }
    }
}

}  // namespace sanelo::groups::sql
