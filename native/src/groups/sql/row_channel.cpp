#include "groups/sql/row_channel.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include "ipc/channel.hpp"

namespace sanelo::groups::sql {

namespace {

// The most compressed bytes a streamed answer holds for a page that reads more slowly than
// the rows come; beyond that the drain, and through the channel the worker, wait for it.
constexpr std::size_t kStreamedBodyLimit = std::size_t{1} << 20;

}  // namespace

std::shared_ptr<RowChannel> RowChannel::make(std::size_t capacity, Post post, Done done,
                                             std::optional<Streaming> streaming) {
    return std::shared_ptr<RowChannel>(
        new RowChannel(capacity, std::move(post), std::move(done), std::move(streaming)));
}

RowChannel::RowChannel(std::size_t capacity, Post post, Done done, std::optional<Streaming> streaming)
    : batchSize_(std::max<std::size_t>(1, capacity / 2)),
      post_(std::move(post)),
      done_(std::move(done)),
      streaming_(std::move(streaming)) {}

void RowChannel::startStreaming() {
    auto body = std::make_shared<BodyStream>(kStreamedBodyLimit);
    auto writer = std::make_unique<ipc::GzipBodyWriter>(body);
    // Without zlib's state (out of memory) the answer stays whole.
    if (!writer->ready()) {
        streaming_.reset();
        return;
    }
    streamed_ = std::move(writer);
    auto start = std::move(streaming_->start);
    cancelOnStop_.emplace(streaming_->stop, CancelBody{body});
    streaming_.reset();
    start(ipc::JsonStream{body});
    // A line feed before every batch but the first: the page parses the rows up to the last
    // line feed it has while the rest is on its way. Compact JSON holds no raw line feed, so
    // each one stands between two rows.
    streamWanted_ = streamed_->write("[");
    for (std::size_t i = 0; i < batches_.size() && streamWanted_; ++i)
        streamWanted_ = (i == 0 || streamed_->write("\n")) && streamed_->write(batches_[i]);
    batches_.clear();
    collectedSize_ = 0;
}

void RowChannel::endStreaming(const std::expected<void, std::string>& outcome) {
    if (streamWanted_) {
        // A failure ends the text with the error as a JSON string on a line of its own, which
        // no JSON array can hold, so the page can never take the rows before it as the answer.
        if (outcome) streamed_->write("\n]");
        else streamed_->write("\n" + ipc::jsonExpression(ipc::Json(outcome.error())));
    }
    streamed_->finish();
    streamed_.reset();
}

template <class Ready>
bool RowChannel::lingerUntil(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + kLinger;
    // The clock is read once every few rounds: reading it costs more than a round.
    for (unsigned round = 1; !ready(); ++round) {
        if (round % 16 == 0 && std::chrono::steady_clock::now() >= until) return false;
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
    arrived_.notify_one();
    scheduleDrainLocked(lock);
}

void RowChannel::publish() {
    if (stagedRows_ == 0) return;
    handedOver_ = true;
    // One batch waits for the drain while the next one is staged: at most two batches
    // (the capacity) are held.
    lingerUntil([&] { return !ready_.load(std::memory_order_acquire); });
    std::unique_lock lock(mutex_);
    taken_.wait(lock, [&] { return publishedRows_ == 0; });
    published_.swap(staged_);
    publishedRows_ = std::exchange(stagedRows_, 0);
    ready_ = true;
    arrived_.notify_one();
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
            // Batches of a running statement come microseconds apart, much sooner than a newly
            // posted drain would start: wait a little for the next one before letting go. The
            // drain sleeps meanwhile rather than spinning, so a long read keeps no processor
            // busy beside the worker's.
            if (publishedRows_ == 0 && !end_ &&
                !arrived_.wait_for(lock, kDrainWait, [&] { return publishedRows_ != 0 || end_.has_value(); })) {
                draining_ = false;
                return;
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
        if (rows != 0 && streamed_) {
            if (streamWanted_) streamWanted_ = streamed_->write("\n") && streamed_->write(taking_);
            taking_.clear();
        } else if (rows != 0) {
            // Batches are kept as they came and joined once at the end: the answer is
            // allocated once at its full size rather than regrown (and its pages touched
            // afresh) batch after batch.
            collectedSize_ += taking_.size();
            const std::size_t capacity = taking_.capacity();
            batches_.push_back(std::move(taking_));
            taking_ = std::string();
            taking_.reserve(capacity);
            if (streaming_ && collectedSize_ >= streaming_->from) startStreaming();
        }
        if (end && streamed_) {
            endStreaming(*end);
            return;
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
