#include "groups/sql/connection.hpp"

#include <future>

namespace sanelo::groups::sql {

namespace {

std::expected<DatabaseHandle, std::string> openHandle(const std::filesystem::path& file,
                                                      const ConnectionOptions& options) {
    sqlite3* raw = nullptr;
    // The handle is only ever used by one thread, so SQLite's own per-handle mutex is not needed.
    const int opened = sqlite3_open_v2(file.c_str(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
    DatabaseHandle db(raw);
    if (opened != SQLITE_OK)
        return std::unexpected(db ? databaseError(db.get()) : databaseError(opened, nullptr));
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), static_cast<int>(options.busyTimeout.count()));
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
    std::shared_ptr<Connection> connection(new Connection(options));
    // Shared with the worker, which may still be inside set_value() when this caller wakes.
    auto opened = std::make_shared<std::promise<std::expected<void, std::string>>>();
    auto openedResult = opened->get_future();
    connection->worker_ = std::thread([shared = connection->shared_, file, options, opened] {
        auto db = openHandle(file, options);
        if (!db) {
            shared->alive = false;
            opened->set_value(std::unexpected(std::move(db.error())));
            return;
        }
        opened->set_value({});
        workerMain(shared, std::move(*db), options.statementCacheCapacity);
    });
    if (auto result = openedResult.get(); !result) {
        connection->worker_.join();
        return std::unexpected(std::move(result.error()));
    }
    return connection;
}

void Connection::workerMain(std::shared_ptr<Shared> shared, DatabaseHandle db, std::size_t cacheCapacity) {
    StatementCache statements(cacheCapacity);
    WorkerSession session{db.get(), statements};
    while (auto job = shared->commands.pop()) {
        try {
            job->run(session);
        } catch (...) {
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
    db.reset();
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
