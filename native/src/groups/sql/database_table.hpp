// The table of open databases: connection strings as the page sent them, each with its pool.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "groups/sql/pool.hpp"
#include "groups/sql/row_channel.hpp"
#include "platform/services.hpp"

namespace sanelo::groups::sql {

// The most databases open at once. The program uses one; each open database costs a pool with
// its threads and a file, so a page cannot make them without end.
inline constexpr std::size_t kMaxOpenDatabases = 4;

// Thread contract: thread-safe. load() blocks while it opens the first connection; the
// statement commands never block the caller (a connection that must be opened first opens on
// its own new worker), so the UI thread may send them: they answer through `done`, from the
// thread that settles them (a connection's worker, a drain task, the pool's housekeeping, or
// the caller itself for a database that is not loaded).
class DatabaseTable {
public:
    template <class T>
    using Done = std::move_only_function<void(std::expected<T, std::string>)>;

    // `dataFolder` finds the folder that database files live in, creating it when missing.
    DatabaseTable(std::function<std::expected<std::filesystem::path, std::string>()> dataFolder,
                  PoolOptions options, RowChannel::Post post);
    ~DatabaseTable();

    // Opens (creating when missing) the database that `db` names and stores its pool under
    // `db`, replacing a pool already stored there. Answers `db`. A name beyond the
    // kMaxOpenDatabases open ones is refused, and no file is made for it.
    std::expected<std::string, std::string> load(const std::string& db);
    // Runs one statement text to its end, also when the page that sent it has gone meanwhile:
    // a change the page asked for is made or refused whole, never cut off by a reload.
    void execute(const std::string& db, std::string query, std::vector<Json> values, Done<ExecuteSummary> done);
    // Answers the JSON text of the array of row objects; with `streaming`, a large answer goes
    // to its start instead, streamed while the rows are read (see RowChannel). Once `stop`
    // stops (the page that sent it has gone), a query still running is interrupted and fails,
    // a streamed answer's body is cancelled, and the connection goes back to the pool.
    void select(const std::string& db, std::string query, std::vector<Json> values, Done<ipc::JsonText> done,
                std::optional<RowChannel::Streaming> streaming = std::nullopt, std::stop_token stop = {});
    // Closes the pool of `db`, or of every database when `db` is absent, and removes it from
    // the table; `done` runs once their connections are all closed.
    void close(const std::optional<std::string>& db, Done<void> done);
    // Closes every pool, replaced ones included, and waits until every connection is closed.
    // Statements still running after the exit grace are interrupted (and fail), so the wait
    // ends even when one would run for ever. Later loads are refused.
    void closeAll();

    // The pool stored under `db`, if any.
    std::shared_ptr<Pool> pool(const std::string& db) const;

private:
    std::shared_ptr<Pool> find(const std::string& db) const;
    // Whether `db` is open already or one more database may open.
    bool roomFor(const std::string& db) const;
    // Takes a connection of the pool stored under `db`, or answers that it is not loaded.
    // The read lock is held until the pool has handed out a connection or queued the call,
    // so a load that replaces the pool cannot come in between: the replaced pool still
    // serves every call that reached it before it closes.
    void acquire(const std::string& db, Pool::Acquired onAcquired);
    // Closes a pool that nothing can reach any more, after the statements that already
    // hold or wait for its connections are done.
    void retire(std::shared_ptr<Pool> pool);

    std::function<std::expected<std::filesystem::path, std::string>()> dataFolder_;
    PoolOptions options_;
    RowChannel::Post post_;

    mutable std::shared_mutex tableMutex_;
    std::unordered_map<std::string, std::shared_ptr<Pool>> pools_;
    bool closedForGood_ = false;

    // The streamed answers handed out, so that the exit can end those still being written:
    // the web view reads no more of them once the event loop has stopped.
    struct Streams {
        std::mutex mutex;
        std::vector<std::weak_ptr<BodyStream>> open;
        // Set by the exit: a stream that starts later is ended at once.
        bool closed = false;
    };
    std::shared_ptr<Streams> streams_ = std::make_shared<Streams>();

    // Pools that a later load replaced and that are still finishing their statements.
    struct Retiring {
        std::mutex mutex;
        std::vector<std::shared_ptr<Pool>> pools;
    };
    std::shared_ptr<Retiring> retiring_ = std::make_shared<Retiring>();
};

// The folder for database files: the roaming application-data folder joined with the
// application identifier, created with its parents when missing.
std::expected<std::filesystem::path, std::string> databaseFolder(const platform::KnownFolders& folders,
                                                                 const std::string& identifier);

}  // namespace sanelo::groups::sql
