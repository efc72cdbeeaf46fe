// Owners of SQLite's C handles and the text of SQLite's errors as the page receives them.
#pragma once

#include <memory>
#include <string>

#include <sqlite3.h>

namespace sanelo::groups::sql {

struct DatabaseCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};

using DatabaseHandle = std::unique_ptr<sqlite3, DatabaseCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// "error returned from database: (code: 2067) UNIQUE constraint failed: patients.personal_number"
inline std::string databaseError(int code, const char* message) {
    return "error returned from database: (code: " + std::to_string(code) + ") " +
           (message ? message : sqlite3_errstr(code));
}

// The last error of `db`; connections report extended result codes.
inline std::string databaseError(sqlite3* db) {
    return databaseError(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
}

}  // namespace sanelo::groups::sql
