// Result rows on their way from a connection's worker to the task that answers the page.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ipc/command.hpp"

namespace sanelo::groups::sql {

using ipc::Json;

// A bounded channel of rows: the worker pushes, and a drain task posted to the command
// runtime collects them into the answer. Once `capacity` rows wait, the worker is held back
// until the drain catches up, so a slow reader never makes rows pile up without bound; no
// command-runtime thread ever blocks on the worker.
// Thread contract: push() and finish() from the producing thread; the drain runs on the
// poster's threads, one drain at a time.
class RowChannel : public std::enable_shared_from_this<RowChannel> {
public:
    using Post = std::function<void(std::function<void()>)>;
    using Done = std::move_only_function<void(std::expected<Json, std::string>)>;

    static std::shared_ptr<RowChannel> make(std::size_t capacity, Post post, Done done);

    // Blocks while the channel is full.
    void push(Json row);
    // Ends the stream: `done` gets every row (or the error) once the rows are drained.
    void finish(std::expected<void, std::string> outcome);
    // Rows pushed but not yet drained.
    std::size_t waiting() const;

private:
    RowChannel(std::size_t capacity, Post post, Done done);
    void scheduleDrainLocked(std::unique_lock<std::mutex>& lock);
    void drain();

    const std::size_t capacity_;
    const Post post_;

    mutable std::mutex mutex_;
    std::condition_variable notFull_;
    std::deque<Json> rows_;
    std::optional<std::expected<void, std::string>> end_;
    bool draining_ = false;

    // Touched only by the one running drain.
    Json collected_ = Json::array();
    Done done_;
};

}  // namespace sanelo::groups::sql
