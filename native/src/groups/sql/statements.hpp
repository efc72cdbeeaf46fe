// Running the page's SQL on one SQLite handle: preparing (with a per-connection cache),
// binding the page's JSON values and turning result rows into JSON objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "groups/sql/sqlite_handles.hpp"
#include "ipc/command.hpp"

namespace sanelo::groups::sql {

using ipc::Json;

// The prepared statements of one connection, keyed by the query text; the least recently
// used entry is finalized when the cache is full.
// Thread contract: used by one thread at a time (the connection's worker).
class StatementCache {
public:
    explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}

    // The statements of `query` in order, or nullptr; marks the entry as most recently used.
    std::vector<StatementHandle>* find(const std::string& query);
    void insert(const std::string& query, std::vector<StatementHandle> statements);
    std::size_t size() const { return entries_.size(); }
    void clear();

private:
    struct Entry {
        std::string query;
        std::vector<StatementHandle> statements;
    };
    std::size_t capacity_;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> byQuery_;
};

struct ExecuteSummary {
    std::int64_t rowsAffected = 0;
    std::int64_t lastInsertId = 0;
};

// Receives each result row; returning false stops the statement early.
using RowSink = std::function<bool(Json row)>;

// Binds the page's values to the placeholders of `statement`: $N (and ?N) takes the N-th
// value whatever the order in which the placeholders appear; any other placeholder takes
// the value at SQLite's own number for it. Placeholders without a value stay NULL.
// Numbers bind as REAL; strings as TEXT; true, false, arrays and objects as their JSON text.
std::expected<void, std::string> bindValues(sqlite3_stmt* statement, const std::vector<Json>& values);

// The current row's value of one column, by the value's storage class.
Json columnValue(sqlite3_stmt* statement, int column);

// The names of the statement's result columns: the alias, else SQLite's name for the column.
std::vector<std::string> columnNames(sqlite3_stmt* statement);

// The current row as one object keyed by `names`, in column order.
Json rowObject(sqlite3_stmt* statement, const std::vector<std::string>& names);

// Runs every statement of `query` in turn on `db` (each in its own implicit transaction),
// handing rows to `sink` when it is set. Rows affected counts the rows that the statements
// inserted, changed or deleted themselves, as sqlite3_changes() counts them (not the rows of
// triggers or foreign-key actions); the last insert id is the connection's.
std::expected<ExecuteSummary, std::string> runQuery(sqlite3* db, StatementCache& cache,
                                                    const std::string& query,
                                                    const std::vector<Json>& values,
                                                    const RowSink& sink);

}  // namespace sanelo::groups::sql
