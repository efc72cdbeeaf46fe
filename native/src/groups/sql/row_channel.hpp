// Result rows on their way from a connection's worker to the task that answers the page.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "ipc/command.hpp"
#include "ipc/gzip.hpp"

namespace sanelo::groups::sql {

// A bounded channel of rows, each already written as JSON text: the worker writes rows, and a
// drain task posted to the command runtime collects them into the answer, the JSON array of
// every row; or, once a large answer may be streamed, packs them into the answer's body as
// they come, so that the page reads the first rows while the worker still makes the rest. At
// most `capacity` rows are held between the two; beyond that the worker waits for the drain,
// so a slow reader never makes rows pile up, and no command-runtime thread ever waits for the
// worker for long (a streaming drain may wait for the page to take the body). Rows cross in
// batches of half the capacity, which keeps locking and waking off each single row. A result
// that ends before its first batch is full never crosses: the producer answers it itself,
// which spares the drain's hand-over and its wait.
// Thread contract: staging(), rowWritten() and finish() from one producing thread; `done`
// runs on that thread for a result shorter than a batch, else on the poster's threads, as
// does a streaming start; the drain runs on the poster's threads, one drain at a time.
class RowChannel : public std::enable_shared_from_this<RowChannel> {
public:
    using Post = std::function<void(std::function<void()>)>;
    using Done = std::move_only_function<void(std::expected<ipc::JsonText, std::string>)>;

    // How a large answer may be streamed: once the rows drained come to `from` bytes of JSON,
    // `start` receives the answer as an ipc::JsonStream (the page starts reading it) and the
    // drain writes the rest into its body as the rows come; `done` is then not called.
    struct Streaming {
        std::size_t from = 0;
        std::move_only_function<void(ipc::JsonStream)> start;
        // Stops when the page that reads the answer has gone: the body is then cancelled, so
        // that a drain waiting for the reader to take more goes on (and drops the rest).
        std::stop_token stop = {};
    };

    static std::shared_ptr<RowChannel> make(std::size_t capacity, Post post, Done done,
                                            std::optional<Streaming> streaming = std::nullopt);

    // Where the producer writes its rows: each row's text, a comma before all but the first.
    std::string& staging() { return staged_; }
    // Counts the row just written to staging(); blocks while the channel holds `capacity` rows.
    void rowWritten();
    // Ends the stream: `done` gets every row (or the error) once the rows are drained.
    void finish(std::expected<void, std::string> outcome);
    // Rows written and not yet taken by the drain.
    std::size_t held() const { return held_.load(); }

private:
    RowChannel(std::size_t capacity, Post post, Done done, std::optional<Streaming> streaming);
    // Starts the streamed answer with the batches collected so far.
    void startStreaming();
    // Writes the end of a streamed answer: the closing bracket, or the error as a JSON string.
    void endStreaming(const std::expected<void, std::string>& outcome);
    // Hands the staged rows over once the drain has taken the previous batch.
    void publish();
    void scheduleDrainLocked(std::unique_lock<std::mutex>& lock);
    void drain();
    // Waits a few microseconds, without the lock, for `ready` to hold.
    template <class Ready>
    static bool lingerUntil(Ready ready);

    // How long the producer spins for the drain to take the previous batch before it sleeps:
    // an awake drain takes it within microseconds; one that is still busy with the batch
    // before (packing a streamed answer) wakes the producer when it is done.
    static constexpr std::chrono::microseconds kLinger{20};
    // How long a drain waits for the next batch before it lets its thread go.
    static constexpr std::chrono::milliseconds kDrainWait{2};
    // The producer's fields, the shared ones and the drain's each get their own cache line:
    // the producer changes its text with every value it writes, and a lingering thread that
    // polls a line the other one keeps writing would slow both down.
    static constexpr std::size_t kCacheLine = 64;

    const std::size_t batchSize_;
    const Post post_;

    // The producer's rows not yet handed over; touched only by the producing thread.
    alignas(kCacheLine) std::string staged_;
    std::size_t stagedRows_ = 0;
    // Whether a batch has gone to the drain; touched only by the producing thread.
    bool handedOver_ = false;
    std::atomic<std::size_t> held_{0};

    alignas(kCacheLine) mutable std::mutex mutex_;
    std::condition_variable taken_;
    std::condition_variable arrived_;
    std::string published_;
    std::size_t publishedRows_ = 0;
    std::optional<std::expected<void, std::string>> end_;
    bool draining_ = false;
    // Mirrors "published_ holds rows or end_ is set", read by a lingering producer without
    // the lock.
    std::atomic<bool> ready_{false};

    // Touched only by the one running drain (`done_` also by the producer while no batch has
    // been handed over, when no drain exists).
    alignas(kCacheLine) std::string taking_;
    std::vector<std::string> batches_;
    std::size_t collectedSize_ = 0;
    Done done_;
    std::optional<Streaming> streaming_;
    // The streamed answer's writer, once it has started; null while the answer is whole.
    std::unique_ptr<ipc::GzipBodyWriter> streamed_;
    // Cancels the streamed body when the streaming's stop token stops (from the thread that
    // stops it); registered once the answer has started.
    struct CancelBody {
        std::weak_ptr<BodyStream> body;
        void operator()() const {
            if (auto open = body.lock()) open->cancel();
        }
    };
    std::optional<std::stop_callback<CancelBody>> cancelOnStop_;
    // Whether the page still reads the streamed answer (rows drained after it has gone are
    // dropped).
    bool streamWanted_ = true;
};

}  // namespace sanelo::groups::sql
