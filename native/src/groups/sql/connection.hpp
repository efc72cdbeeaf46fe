// One pooled SQLite connection: a worker thread that owns the handle and runs the jobs sent
// to it over a bounded command channel.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "groups/sql/bounded_queue.hpp"
#include "groups/sql/statements.hpp"

namespace sanelo::groups::sql {

inline constexpr const char* kCrashedWorker = "attempted to communicate with a crashed background worker";

struct ConnectionOptions {
    // How long a statement that finds the database locked keeps retrying while no other
    // connection's write reaches the file.
    std::chrono::milliseconds busyTimeout{5000};
    // The longest a statement waits for a lock in all, progress or not: a writer that busy
    // peers keep starving fails with the engine's text instead of waiting on and on.
    std::chrono::milliseconds busyWaitCap{30000};
    std::size_t statementCacheCapacity = 100;
    std::size_t commandChannelCapacity = 50;
    std::size_t rowChannelCapacity = 50;
};

// What a job sees on the worker thread.
struct WorkerSession {
    sqlite3* db;
    StatementCache& statements;
};

// Work for a connection's worker. `run` runs on the worker; if the worker cannot run it (it
// has died, or dies while running it) `fail` gets the crashed-worker text instead.
struct Job {
    std::move_only_function<void(WorkerSession&)> run;
    std::move_only_function<void(const std::string& error)> fail;
    // Stops when whoever asked for the job no longer wants it (the page that sent it has gone):
    // its statement then fails with SQLite's interrupt error within a few thousand steps of the
    // engine, and one that waits for a lock gives up, so the connection comes free.
    std::stop_token stop = {};
};

// Thread contract: submit(), alive(), interrupt() and close() from any thread; close() joins
// the worker unless it is called on the worker itself.
class Connection {
public:
    // Opens (creating when missing) the database file on a new worker thread, turns on
    // foreign keys and the busy timeout, allows no attached databases, and reads the schema
    // once so that a file that is not a usable database fails here.
    static std::expected<std::shared_ptr<Connection>, std::string> open(const std::filesystem::path& file,
                                                                       const ConnectionOptions& options);
    using Opened = std::move_only_function<void(std::expected<std::shared_ptr<Connection>, std::string>)>;
    // The same without waiting: returns at once, and the new worker answers `opened` once the
    // file is open (or has failed), before it runs any job.
    static void open(const std::filesystem::path& file, const ConnectionOptions& options, Opened opened);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void submit(Job job);
    // False once the worker has ended, normally or not.
    bool alive() const { return shared_->alive.load(); }
    // Lets the worker finish the jobs already queued, then ends it and closes the handle.
    void close();
    // Makes the statement running on the worker, if any, stop at its next step and fail with
    // SQLite's interrupt error; its transaction is rolled back. A statement that has not
    // started yet is not affected. From then on no statement waits for a lock.
    void interrupt();
    std::chrono::steady_clock::time_point openedAt() const { return openedAt_; }
    const ConnectionOptions& options() const { return options_; }

    struct BusyWait;

private:
    // State the worker keeps using even if the Connection object goes away first.
    struct Shared {
        explicit Shared(std::size_t capacity) : commands(capacity) {}
        BoundedQueue<Job> commands;
        std::atomic<bool> alive{true};
        std::atomic<bool> interrupted{false};
        // The worker's open handle, for interrupt(): set while the handle is open, and
        // cleared under the lock before the handle closes.
        std::mutex handleMutex;
        sqlite3* handle = nullptr;
    };
    explicit Connection(const ConnectionOptions& options);
    static void workerMain(std::shared_ptr<Shared> shared, DatabaseHandle db, std::size_t cacheCapacity,
                           BusyWait& busyWait);

    ConnectionOptions options_;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    std::chrono::steady_clock::time_point openedAt_;
};

}  // namespace sanelo::groups::sql
