#include "groups/sql/sql_group.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "groups/sql/database_table.hpp"

namespace sanelo::groups::sql {

namespace {

using ipc::ArgReader;
using ipc::CommandContext;
using ipc::Execution;

struct LoadArgs {
    std::string db;
};

struct StatementArgs {
    std::string db;
    std::string query;
    std::vector<Json> values;
};

struct CloseArgs {
    std::optional<std::string> db;
};

// The group's table of open databases, made by set-up.
// Thread contract: thread-safe.
class SqlState {
public:
    void install(std::shared_ptr<DatabaseTable> table) {
        std::lock_guard lock(mutex_);
        table_ = std::move(table);
    }
    std::shared_ptr<DatabaseTable> table() const {
        std::lock_guard lock(mutex_);
        return table_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<DatabaseTable> table_;
};

constexpr const char* kNotSetUp = "the sql group has not been set up";

// A statement is handed to a connection's worker straight from the UI thread, which waits for
// nothing: the statement runs on the worker, a connection that must be opened first opens on
// its own new worker, and the answer is posted back when the worker has it. A task on the
// command runtime in between would only cost every statement one more thread wake-up.
constexpr Execution kStatementExecution = Execution::Sync;

// A select's answer that comes to this much JSON text goes to a page that can take it as a
// compressed stream (see RowChannel): the page unpacks and parses the first rows while the
// shell still reads the rest. A smaller one goes whole.
constexpr std::size_t kStreamFrom = 1024 * 1024;

std::expected<LoadArgs, std::string> parseLoad(const ArgReader& reader) {
    auto db = reader.required<std::string>("db");
    if (!db) return std::unexpected(std::move(db.error()));
    return LoadArgs{std::move(*db)};
}

std::expected<StatementArgs, std::string> parseStatement(const ArgReader& reader) {
    auto db = reader.required<std::string>("db");
    if (!db) return std::unexpected(std::move(db.error()));
    auto query = reader.required<std::string>("query");
    if (!query) return std::unexpected(std::move(query.error()));
    auto values = reader.required<std::vector<Json>>("values");
    if (!values) return std::unexpected(std::move(values.error()));
    return StatementArgs{std::move(*db), std::move(*query), std::move(*values)};
}

std::expected<CloseArgs, std::string> parseClose(const ArgReader& reader) {
    auto db = reader.optional<std::string>("db");
    if (!db) return std::unexpected(std::move(db.error()));
    return CloseArgs{std::move(*db)};
}

// Runs `use` with the table, or answers that the group is not set up.
template <class Use>
void withTable(const SqlState& state, CommandContext& context, Use&& use) {
    auto table = state.table();
    if (!table) {
        context.responder.reject(kNotSetUp);
        return;
    }
    use(*table);
}

}  // namespace

CommandGroup makeSqlGroup() { return makeSqlGroup(PoolOptions{}); }

CommandGroup makeSqlGroup(PoolOptions options) {
    auto state = std::make_shared<SqlState>();
    CommandGroup group;
    group.name = "sql";

    group.commands["load"] = ipc::command<LoadArgs>(
        Execution::Async, parseLoad, [state](LoadArgs args, CommandContext& context) {
            withTable(*state, context, [&](DatabaseTable& table) {
                auto loaded = table.load(args.db);
                if (loaded) context.responder.resolve(Json(std::move(*loaded)));
                else context.responder.reject(std::move(loaded.error()));
            });
        });

    group.commands["execute"] = ipc::command<StatementArgs>(
        kStatementExecution, parseStatement, [state](StatementArgs args, CommandContext& context) {
            withTable(*state, context, [&](DatabaseTable& table) {
                table.execute(args.db, std::move(args.query), std::move(args.values),
                              [responder = context.responder](std::expected<ExecuteSummary, std::string> result) {
                                  if (result)
                                      responder.resolve(Json::array({result->rowsAffected, result->lastInsertId}));
                                  else
                                      responder.reject(std::move(result.error()));
                              });
            });
        });

    group.commands["select"] = ipc::command<StatementArgs>(
        kStatementExecution, parseStatement, [state](StatementArgs args, CommandContext& context) {
            withTable(*state, context, [&](DatabaseTable& table) {
                std::optional<RowChannel::Streaming> streaming;
                if (context.site.streamedAnswers)
                    streaming = RowChannel::Streaming{kStreamFrom, [responder = context.responder](ipc::JsonStream stream) {
                                                          responder.respond(ipc::Answer{std::move(stream)});
                                                      }};
                table.select(args.db, std::move(args.query), std::move(args.values),
                             [responder = context.responder](std::expected<ipc::JsonText, std::string> rows) {
                                 if (rows) responder.respond(ipc::Answer{std::move(*rows)});
                                 else responder.reject(std::move(rows.error()));
                             },
                             std::move(streaming), context.site.page);
            });
        });

    group.commands["close"] = ipc::command<CloseArgs>(
        Execution::Async, parseClose, [state](CloseArgs args, CommandContext& context) {
            withTable(*state, context, [&](DatabaseTable& table) {
                table.close(args.db, [responder = context.responder](std::expected<void, std::string> closed) {
                    if (closed) responder.resolve(Json(true));
                    else responder.reject(std::move(closed.error()));
                });
            });
        });

    group.setup = [state, options](GroupEnvironment& environment) -> std::expected<void, std::string> {
        const platform::KnownFolders& folders = environment.services.folders;
        Runtimes& runtimes = environment.runtimes;
        std::string identifier = environment.context.config.identifier;
        state->install(std::make_shared<DatabaseTable>(
            [&folders, identifier] { return databaseFolder(folders, identifier); }, options,
            [&runtimes](std::function<void()> task) { runtimes.command().spawn(std::move(task)); }));
        return {};
    };

    group.exit = [state] {
        if (auto table = state->table()) table->closeAll();
    };
    return group;
}

}  // namespace sanelo::groups::sql
