#include "groups/sql/database_table.hpp"

#include <algorithm>
#include <condition_variable>
#include <latch>
#include <system_error>
#include <utility>

namespace sanelo::groups::sql {

namespace {

std::string notLoaded(const std::string& db) { return "database " + db + " not loaded"; }

std::string tooMany(const std::string& db) {
    return "too many databases open: " + db + " is refused, at most " + std::to_string(kMaxOpenDatabases) +
           " may be open at once";
}

}  // namespace

std::expected<std::filesystem::path, std::string> databaseFolder(const platform::KnownFolders& folders,
                                                                 const std::string& identifier) {
    auto roaming = folders.find(platform::KnownFolder::RoamingAppData);
    if (!roaming) return std::unexpected(std::string("the roaming application data folder could not be found"));
    std::filesystem::path folder = *roaming / identifier;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return std::unexpected("unable to create the folder " + folder.string() + ": " + error.message());
    return folder;
}

DatabaseTable::DatabaseTable(std::function<std::expected<std::filesystem::path, std::string>()> dataFolder,
                             PoolOptions options, RowChannel::Post post)
    : dataFolder_(std::move(dataFolder)), options_(std::move(options)), post_(std::move(post)) {}

DatabaseTable::~DatabaseTable() { closeAll(); }

namespace {

// A database name stays inside the application's folder: it is relative, has no ".."
// component and no NUL (which would cut the name short where the file is opened).
bool staysInFolder(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return false;
    const std::filesystem::path path(name);
    if (path.has_root_path()) return false;
    return std::ranges::none_of(path, [](const std::filesystem::path& part) { return part == ".."; });
}

}  // namespace

std::expected<std::string, std::string> DatabaseTable::load(const std::string& db) {
    const auto colon = db.find(':');
    if (colon == std::string::npos || db.compare(0, colon, "sqlite") != 0 ||
        !staysInFolder(std::string_view(db).substr(colon + 1)))
        return std::unexpected("invalid connection url: " + db);
    if (!roomFor(db)) return std::unexpected(tooMany(db));
    auto folder = dataFolder_();
    if (!folder) return std::unexpected(std::move(folder.error()));
    // Opening creates the file when it is missing; a file that cannot be made answers the
    // engine's own error.
    const std::filesystem::path file = *folder / db.substr(colon + 1);

    auto pool = Pool::open(file, options_);
    if (!pool) return std::unexpected(std::move(pool.error()));

    std::shared_ptr<Pool> replaced;
    std::optional<std::string> refused;
    {
        std::unique_lock lock(tableMutex_);
        if (closedForGood_) refused = kPoolClosed;  // the exit has already closed the table
        else if (!pools_.contains(db) && pools_.size() >= kMaxOpenDatabases) refused = tooMany(db);
        else replaced = std::exchange(pools_[db], *pool);
    }
    if (refused) {
        auto closed = std::make_shared<std::latch>(1);
        (*pool)->close(true, [closed] { closed->count_down(); });
        closed->wait();
        return std::unexpected(std::move(*refused));
    }
    if (replaced) retire(std::move(replaced));
    return db;
}

bool DatabaseTable::roomFor(const std::string& db) const {
    std::shared_lock lock(tableMutex_);
    return pools_.contains(db) || pools_.size() < kMaxOpenDatabases;
}

void DatabaseTable::retire(std::shared_ptr<Pool> pool) {
    {
        std::lock_guard lock(retiring_->mutex);
        retiring_->pools.push_back(pool);
    }
    Pool* key = pool.get();
    pool->close(false, [retiring = retiring_, key] {
        std::lock_guard lock(retiring->mutex);
        std::erase_if(retiring->pools, [key](const auto& p) { return p.get() == key; });
    });
}

std::shared_ptr<Pool> DatabaseTable::find(const std::string& db) const {
    std::shared_lock lock(tableMutex_);
    auto found = pools_.find(db);
    return found == pools_.end() ? nullptr : found->second;
}

std::shared_ptr<Pool> DatabaseTable::pool(const std::string& db) const { return find(db); }

void DatabaseTable::acquire(const std::string& db, Pool::Acquired onAcquired) {
    std::shared_lock lock(tableMutex_);
    auto found = pools_.find(db);
    if (found == pools_.end()) {
        lock.unlock();
        onAcquired(std::unexpected(notLoaded(db)));
        return;
    }
    found->second->acquire(std::move(onAcquired));
}

namespace {

// The statement has run: the connection goes back to the pool before the page hears the
// answer, so the page's next statement finds it idle instead of opening another one. A job
// that the connection takes meanwhile waits in its queue until this one has ended.
void giveBackBeforeAnswering(Lease lease) { (void)lease; }

}  // namespace

void DatabaseTable::execute(const std::string& db, std::string query, std::vector<Json> values,
                            Done<ExecuteSummary> done) {
    acquire(db, [query = std::move(query), values = std::move(values),
                   done = std::move(done)](std::expected<Lease, std::string> lease) mutable {
        if (!lease) {
            done(std::unexpected(std::move(lease.error())));
            return;
        }
        // Answered once: by the worker, or by the crashed-worker path if the worker dies.
        auto shared = std::make_shared<Done<ExecuteSummary>>(std::move(done));
        auto answer = [shared](std::expected<ExecuteSummary, std::string> result) {
            if (auto once = std::exchange(*shared, nullptr)) once(std::move(result));
        };
        Connection& connection = lease->connection();
        connection.submit(Job{
            [query = std::move(query), values = std::move(values), answer,
             lease = std::move(*lease)](WorkerSession& session) mutable {
                auto result = runQuery(session.db, session.statements, query, values, nullptr);
                giveBackBeforeAnswering(std::move(lease));
                answer(std::move(result));
            },
            [answer](const std::string& error) { answer(std::unexpected(error)); }});
    });
}

namespace {

// Writes each row into the channel's staging text and counts it there.
// Thread contract: the connection's worker only.
class ChannelRows final : public RowSink {
public:
    explicit ChannelRows(RowChannel& channel) : channel_(channel), writer_(channel.staging()) {}
    void beginStatement(sqlite3_stmt* statement) override { writer_.beginStatement(statement); }
    void row(sqlite3_stmt* statement) override {
        writer_.row(statement);
        channel_.rowWritten();
    }

private:
    RowChannel& channel_;
    RowTextWriter writer_;
};

}  // namespace

void DatabaseTable::select(const std::string& db, std::string query, std::vector<Json> values,
                           Done<ipc::JsonText> done, std::optional<RowChannel::Streaming> streaming,
                           std::stop_token stop) {
    if (streaming) {
        streaming->stop = stop;
        streaming->start = [start = std::move(streaming->start), streams = streams_](ipc::JsonStream stream) mutable {
            {
                std::lock_guard lock(streams->mutex);
                std::erase_if(streams->open, [](const auto& body) { return body.expired(); });
                if (streams->closed) stream.body->cancel();
                else streams->open.push_back(stream.body);
            }
            start(std::move(stream));
        };
    }
    acquire(db, [query = std::move(query), values = std::move(values), done = std::move(done),
                 streaming = std::move(streaming), post = post_,
                 stop = std::move(stop)](std::expected<Lease, std::string> lease) mutable {
        if (!lease) {
            done(std::unexpected(std::move(lease.error())));
            return;
        }
        Connection& connection = lease->connection();
        auto rows = RowChannel::make(connection.options().rowChannelCapacity, post, std::move(done),
                                     std::move(streaming));
        connection.submit(Job{
            [query = std::move(query), values = std::move(values), rows,
             lease = std::move(*lease)](WorkerSession& session) mutable {
                ChannelRows sink(*rows);
                auto result = runQuery(session.db, session.statements, query, values, &sink);
                giveBackBeforeAnswering(std::move(lease));
                if (result) rows->finish({});
                else rows->finish(std::unexpected(std::move(result.error())));
            },
            [rows](const std::string& error) { rows->finish(std::unexpected(error)); }, std::move(stop)});
    });
}

void DatabaseTable::close(const std::optional<std::string>& db, Done<void> done) {
    std::vector<std::shared_ptr<Pool>> closing;
    {
        std::unique_lock lock(tableMutex_);
        if (db) {
            auto found = pools_.find(*db);
            if (found == pools_.end()) {
                lock.unlock();
                done(std::unexpected(notLoaded(*db)));
                return;
            }
            closing.push_back(std::move(found->second));
            pools_.erase(found);
        } else {
            for (auto& [name, pool] : pools_) closing.push_back(std::move(pool));
            pools_.clear();
        }
    }
    if (closing.empty()) {
        done({});
        return;
    }
    // Answers `done` when the last of the pools has closed; closes settle on any thread.
    struct Countdown {
        std::mutex mutex;
        std::size_t left;
        Done<void> done;
    };
    auto countdown = std::make_shared<Countdown>();
    countdown->left = closing.size();
    countdown->done = std::move(done);
    for (auto& pool : closing) {
        pool->close(true, [countdown] {
            std::unique_lock lock(countdown->mutex);
            if (--countdown->left != 0) return;
            auto finish = std::move(countdown->done);
            lock.unlock();
            finish({});
        });
    }
}

void DatabaseTable::closeAll() {
    {
        // Their rows are dropped from here on, so their statements end (or are interrupted)
        // rather than wait for a reader that has stopped.
        std::lock_guard lock(streams_->mutex);
        for (const auto& open : streams_->open)
            if (auto body = open.lock()) body->cancel();
        streams_->open.clear();
        streams_->closed = true;
    }
    std::vector<std::shared_ptr<Pool>> closing;
    {
        std::unique_lock lock(tableMutex_);
        closedForGood_ = true;
        for (auto& [name, pool] : pools_) closing.push_back(std::move(pool));
        pools_.clear();
    }
    {
        std::lock_guard lock(retiring_->mutex);
        closing.insert(closing.end(), retiring_->pools.begin(), retiring_->pools.end());
    }
    // Shared with the closing threads, which may still be inside their callback when this wakes.
    struct Closing {
        std::mutex mutex;
        std::condition_variable allClosed;
        std::size_t left;
    };
    auto state = std::make_shared<Closing>();
    state->left = closing.size();
    for (auto& pool : closing) {
        pool->close(true, [state] {
            std::lock_guard lock(state->mutex);
            if (--state->left == 0) state->allClosed.notify_all();
        });
    }
    std::unique_lock lock(state->mutex);
    auto closed = [&] { return state->left == 0; };
    if (state->allClosed.wait_for(lock, options_.exitGrace, closed)) return;
    // An interrupt that lands between two statements of one query, or before a statement's
    // first step, is lost when SQLite clears it, so it is repeated until the pools are closed.
    constexpr auto kInterruptAgainAfter = std::chrono::milliseconds(100);
    do {
        lock.unlock();
        for (auto& pool : closing) pool->interruptRunning();
        lock.lock();
    } while (!state->allClosed.wait_for(lock, kInterruptAgainAfter, closed));
}

}  // namespace sanelo::groups::sql
