// Running the page's SQL on one SQLite handle: preparing (with a per-connection cache),
// binding the page's JSON values and turning result rows into JSON objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "groups/sql/sqlite_handles.hpp"
#include "ipc/command.hpp"

namespace sanelo::groups::sql {

using ipc::Json;

// One prepared statement and the value number of each of its placeholders, worked out once:
// SQLite finds a placeholder's name by a linear search, so asking for every name on every run
// would cost the square of the placeholders each time (a multi-row insert has thousands).
struct PreparedStatement {
    StatementHandle handle;
    // Entry i is the value number for SQLite's placeholder i + 1 (see bindValues).
    std::vector<std::size_t> valueNumbers;
};

// The prepared statements of one connection, keyed by the query text. The capacity counts
// statements, not texts: a text of three statements takes three places. When a text does not
// fit, the least recently used texts are finalized until it does; a text with more statements
// than the whole capacity is not kept.
// Thread contract: used by one thread at a time (the connection's worker).
class StatementCache {
public:
    explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}

    // The statements of `query` in order, or nullptr; marks the entry as most recently used.
    std::vector<PreparedStatement>* find(const std::string& query);
    void insert(const std::string& query, std::vector<PreparedStatement> statements);
    // The number of statements held.
    std::size_t size() const { return statementCount_; }
    void clear();

private:
    struct Entry {
        std::string query;
        std::vector<PreparedStatement> statements;
    };
    void evictLeastRecentlyUsed();

    std::size_t capacity_;
    std::size_t statementCount_ = 0;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> byQuery_;
};

struct ExecuteSummary {
    std::int64_t rowsAffected = 0;
    std::int64_t lastInsertId = 0;
};

// Binds the page's values to the placeholders of `statement`: $N (and ?N) takes the N-th
// value whatever the order in which the placeholders appear; any other placeholder takes
// the value at SQLite's own number for it. Placeholders without a value stay NULL.
// Numbers bind as REAL; strings as TEXT; true, false, arrays and objects as their JSON text.
std::expected<void, std::string> bindValues(sqlite3_stmt* statement, const std::vector<Json>& values);

// The value number of each placeholder of `statement` by the rules of bindValues, entry i for
// SQLite's placeholder i + 1; 0 where no value applies.
std::vector<std::size_t> placeholderValueNumbers(sqlite3_stmt* statement);

// bindValues with the numbers that placeholderValueNumbers gave for `statement`.
std::expected<void, std::string> bindValues(sqlite3_stmt* statement, const std::vector<std::size_t>& valueNumbers,
                                            const std::vector<Json>& values);

// The current row's value of one column, by the value's storage class.
Json columnValue(sqlite3_stmt* statement, int column);

// The names of the statement's result columns: the alias, else SQLite's name for the column.
std::vector<std::string> columnNames(sqlite3_stmt* statement);

// The current row as one object keyed by `names`, in column order.
Json rowObject(sqlite3_stmt* statement, const std::vector<std::string>& names);

// Receives the result rows of a query, statement by statement.
// Thread contract: used by the thread that runs the query.
class RowSink {
public:
    virtual ~RowSink() = default;
    // `statement` is about to hand over its rows.
    virtual void beginStatement(sqlite3_stmt* statement) = 0;
    // The statement's current row.
    virtual void row(sqlite3_stmt* statement) = 0;
};

// Appends `text` as a JSON string, byte for byte as the JSON library writes it (compact, no
// escaping of non-ASCII) when `text` is valid UTF-8 and at most a mebibyte long; answers
// false, with `out` unchanged, otherwise, for the library's writer to take it (it replaces
// what does not decode).
bool appendValidJsonString(std::string& out, std::string_view text);

// Collects the rows as row objects.
// Thread contract: used by one thread at a time.
class RowObjects final : public RowSink {
public:
    void beginStatement(sqlite3_stmt* statement) override { names_ = columnNames(statement); }
    void row(sqlite3_stmt* statement) override { rows_.push_back(rowObject(statement, names_)); }
    Json& rows() { return rows_; }

private:
    std::vector<std::string> names_;
    Json rows_ = Json::array();
};

// Writes each row as the JSON text of its row object, byte for byte what serialising that
// object would give (jsonExpression: compact, invalid UTF-8 replaced), without building it.
// The rows follow each other with a comma between them, ready to be put into brackets.
// Thread contract: used by one thread at a time.
class RowTextWriter final : public RowSink {
public:
    // Appends to `out`, which must outlive the writer.
    explicit RowTextWriter(std::string& out);
    ~RowTextWriter() override;

    void beginStatement(sqlite3_stmt* statement) override;
    void row(sqlite3_stmt* statement) override;

private:
    void writeValue(sqlite3_stmt* statement, int column);

    std::string& out_;
    // The JSON library's own writer, for what is not written directly (integers and valid
    // UTF-8 texts are, as it would write them): floating-point numbers, and texts to replace
    // invalid UTF-8 in. The scratch values spare a JSON value per column.
    std::unique_ptr<nlohmann::detail::serializer<Json>> serializer_;
    Json text_ = "";
    Json real_ = 0.0;

    // One object member per distinct column name, in the order of the name's first column;
    // a name used twice takes its last column's value, as in rowObject().
    struct Member {
        std::string prefix;  // '{' or ',' then the quoted name and ':'
        int column;
    };
    std::vector<Member> members_;
    bool firstRow_ = true;
};

// Runs every statement of `query` in turn on `db` (each in its own implicit transaction),
// handing rows to `sink` when there is one. Rows affected counts the rows that the statements
// inserted, changed or deleted themselves, as sqlite3_changes() counts them (not the rows of
// triggers or foreign-key actions); the last insert id is the connection's.
std::expected<ExecuteSummary, std::string> runQuery(sqlite3* db, StatementCache& cache,
                                                    const std::string& query,
                                                    const std::vector<Json>& values,
                                                    RowSink* sink);

}  // namespace sanelo::groups::sql
