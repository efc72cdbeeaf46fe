#include "groups/sql/connection.hpp"

#include <future>
#include <system_error>
#include <thread>

#include "groups/sql/case_folding_like.hpp"
#include "groups/sql/test_seams.hpp"

namespace sanelo::groups::sql {

namespace {

// How long a statement that finds the database locked sleeps before it tries again. Short and
// even: SQLite's own busy timeout sleeps longer the longer a statement has waited, so under
// steady contention a statement that has waited long tries less often than newcomers and can
// lose to them until its time is up.
constexpr auto kBusyRetryStep = std::chrono::milliseconds(1);

// How many engine steps a statement of a job that may be stopped runs between two looks at
// its stop token: a look is one atomic load, and a statement that runs on without end still
// notices within microseconds.
constexpr int kStopCheckSteps = 1000;

// SQLite's progress handler: a non-zero answer interrupts the running statement.
int stopRequested(void* token) noexcept { return static_cast<const std::stop_token*>(token)->stop_requested() ? 1 : 0; }

}  // namespace

// Waits for the lock of another connection (in this process or another one). The wait ends
// with SQLITE_BUSY once `limit` has passed without any write reaching the database file, once
// it has lasted `cap` in all, or once the connection is interrupted; while other connections
// keep committing, the lock is changing hands and the statement keeps its place in the contest.
// Thread contract: the connection's worker only (SQLite calls it there); `interrupted` may be
// set from any thread.
struct Connection::BusyWait {
    std::filesystem::path file;
    std::chrono::milliseconds limit;
    std::chrono::milliseconds cap;
    const std::atomic<bool>* interrupted;
    // The running job's stop token, or null when it cannot stop.
    const std::stop_token* stop = nullptr;
    std::filesystem::file_time_type lastWrite;
    std::chrono::steady_clock::time_point progressAt;
    std::chrono::steady_clock::time_point startedAt;

    // Installs the handler afresh. SQLite leaves a handler that once gave up disabled until
    // it is installed again, so that every later statement of the connection would fail at
    // once on a lock without waiting.
    void arm(sqlite3* db) { sqlite3_busy_handler(db, &BusyWait::onBusy, this); }

    static int onBusy(void* self, int attempt) { return static_cast<BusyWait*>(self)->retry(attempt); }

    int retry(int attempt) {
        const auto now = std::chrono::steady_clock::now();
        std::error_code unreadable;
        const auto written = std::filesystem::last_write_time(file, unreadable);
        if (attempt == 0) startedAt = now;
        if (attempt == 0 || (!unreadable && written != lastWrite)) {
            lastWrite = written;
            progressAt = now;
        }
        if (interrupted->load() || (stop && stop->stop_requested()) || now - progressAt >= limit ||
            now - startedAt >= cap)
            return 0;
        std::this_thread::sleep_for(kBusyRetryStep);
        return 1;
    }
};

namespace {

std::expected<DatabaseHandle, std::string> openHandle(const std::filesystem::path& file,
                                                      Connection::BusyWait& busyWait) {
    // SQLite's allocation statistics take one process-wide mutex on every allocation, which
    // makes statements on different connections queue for it; nothing reads the statistics.
    // Configuration is only taken before SQLite's first use in the process.
    [[maybe_unused]] static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    sqlite3* raw = nullptr;
    // The handle is only ever used by one thread, so SQLite's own per-handle mutex is not needed.
    const int opened = sqlite3_open_v2(file.c_str(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
    DatabaseHandle db(raw);
    if (opened != SQLITE_OK)
        return std::unexpected(db ? databaseError(db.get()) : databaseError(opened, nullptr));
    sqlite3_extended_result_codes(db.get(), 1);
    busyWait.arm(db.get());
    // The page names only its own database files; ATTACH would reach any other file.
    sqlite3_limit(db.get(), SQLITE_LIMIT_ATTACHED, 0);
    // Searches find a name whatever the case of its letters, also outside ASCII.
    if (registerCaseFoldingLike(db.get()) != SQLITE_OK) return std::unexpected(databaseError(db.get()));
    for (const char* sql : {"PRAGMA foreign_keys = ON", "SELECT count(*) FROM sqlite_master"}) {
        if (sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            return std::unexpected(databaseError(db.get()));
    }
    return db;
}

}  // namespace

Connection::Connection(const ConnectionOptions& options)
    : options_(options),
      shared_(std::make_shared<Shared>(options.commandChannelCapacity)),
      openedAt_(std::chrono::steady_clock::now()) {}

std::expected<std::shared_ptr<Connection>, std::string> Connection::open(const std::filesystem::path& file,
                                                                        const ConnectionOptions& options) {
    // Shared with the worker, which may still be inside set_value() when this caller wakes.
    using Result = std::expected<std::shared_ptr<Connection>, std::string>;
    auto opened = std::make_shared<std::promise<Result>>();
    auto result = opened->get_future();
    open(file, options, [opened](Result connection) { opened->set_value(std::move(connection)); });
    return result.get();
}

void Connection::open(const std::filesystem::path& file, const ConnectionOptions& options, Opened opened) {
    std::shared_ptr<Connection> connection(new Connection(options));
    // The worker takes the connection only once `worker_` holds it: the worker may drop the
    // last reference, and the destructor reads `worker_`.
    auto handOver = std::make_shared<std::promise<std::shared_ptr<Connection>>>();
    // Kept here until the worker has started: a worker that cannot start answers from here.
    auto answer = std::make_shared<Opened>(std::move(opened));
    auto work = [shared = connection->shared_, file, options, answer,
                 handedOver = handOver->get_future()]() mutable {
        Opened opened = std::move(*answer);
        BusyWait busyWait{file, options.busyTimeout, options.busyWaitCap, &shared->interrupted, nullptr, {}, {}, {}};
        auto db = openHandle(file, busyWait);
        std::shared_ptr<Connection> self = handedOver.get();
        if (!db) {
            shared->alive = false;
            self.reset();  // when it was the last reference, this thread has detached itself
            opened(std::unexpected(std::move(db.error())));
            return;
        }
        {
            std::lock_guard lock(shared->handleMutex);
            shared->handle = db->get();
        }
        opened(std::move(self));
        workerMain(shared, std::move(*db), options.statementCacheCapacity, busyWait);
    };
    try {
        connection->worker_ = startThread(std::move(work));
    } catch (const std::system_error&) {
        // No thread to spare: the open fails, and nothing is left running.
        connection->shared_->alive = false;
        connection.reset();
        (*answer)(std::unexpected(std::string(kCrashedWorker)));
        return;
    }
    handOver->set_value(std::move(connection));
}

void Connection::workerMain(std::shared_ptr<Shared> shared, DatabaseHandle db, std::size_t cacheCapacity,
                            BusyWait& busyWait) {
    StatementCache statements(cacheCapacity);
    WorkerSession session{db.get(), statements};
    while (auto job = shared->commands.pop()) {
        busyWait.arm(db.get());
        const bool stoppable = job->stop.stop_possible();
        busyWait.stop = stoppable ? &job->stop : nullptr;
        if (stoppable) sqlite3_progress_handler(db.get(), kStopCheckSteps, &stopRequested, &job->stop);
        try {
            job->run(session);
            if (stoppable) sqlite3_progress_handler(db.get(), 0, nullptr, nullptr);
            busyWait.stop = nullptr;
        } catch (...) {
            sqlite3_progress_handler(db.get(), 0, nullptr, nullptr);
            // The handle's state is unknown after a job broke off: stop using it.
            shared->alive = false;
            shared->commands.close();
            try {
                job->fail(kCrashedWorker);
            } catch (...) {
            }
            break;
        }
    }
    shared->alive = false;
    shared->commands.close();
    while (auto left = shared->commands.tryPop()) {
        try {
            left->fail(kCrashedWorker);
        } catch (...) {
        }
    }
    statements.clear();
    {
        std::lock_guard lock(shared->handleMutex);
        shared->handle = nullptr;
    }
    db.reset();
}

void Connection::interrupt() {
    shared_->interrupted = true;  // a statement waiting for a lock gives up at its next retry
    // sqlite3_interrupt() is the one call on a handle that is safe from another thread, as
    // long as the handle stays open meanwhile, which the lock sees to.
    std::lock_guard lock(shared_->handleMutex);
    if (shared_->handle) sqlite3_interrupt(shared_->handle);
}

void Connection::submit(Job job) {
    if (!shared_->commands.push(job)) job.fail(kCrashedWorker);
}

void Connection::close() {
    shared_->commands.close();
    if (worker_.joinable()) {
        if (worker_.get_id() == std::this_thread::get_id())
            worker_.detach();  // the worker ends by itself right after the current job
        else
            worker_.join();
    }
}

Connection::~Connection() { close(); }

}  // namespace sanelo::groups::sql
