/*
 * Checks runQuery against one in-memory SQLite database per test, covering how JSON values bind,
 * how rows come back as JSON, row counts, multi-statement queries, failures and the statement
 * cache. The fixture opens the database with extended result codes and creates table t. It then
 * offers three ways to run a query: run with no sink, rows that writes through RowTextWriter and
 * parses the text back, and textAndObjects that sends one query through both sinks and keeps the
 * two texts. Every call in a test shares cache_, so a text run twice goes through the statements
 * cached on its first run.
 */
#include "groups/sql/statements.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace sanelo::groups::sql {
namespace {

// One in-memory database and its statement cache, used from the test thread only.
class SqlStatementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
        db_.reset(raw);
        // Extended codes make a failure report its detailed code, such as 2067 for a UNIQUE
        // constraint, instead of the primary code; the failure test expects these detailed
        // numbers.
        sqlite3_extended_result_codes(raw, 1);
        ASSERT_TRUE(run("CREATE TABLE t(i INTEGER, r REAL, s TEXT, any_value)"));
    }

    std::expected<ExecuteSummary, std::string> run(const std::string& query, std::vector<Json> values = {}) {
        return runQuery(db_.get(), cache_, query, values, nullptr);
    }

    // The rows as the page receives them: written as JSON text, read back.
    std::expected<Json, std::string> rows(const std::string& query, std::vector<Json> values = {}) {
        std::string text;
        RowTextWriter writer(text);
        auto ran = runQuery(db_.get(), cache_, query, values, &writer);
        if (!ran) return std::unexpected(ran.error());
        // RowTextWriter writes rows separated by commas and no brackets, so the brackets are added
        // here; with no rows the text is empty and "[]" parses to an empty array.
        return Json::parse("[" + text + "]");
    }

    // The rows written as text and, from the same statement, built as row objects and serialised.
    std::pair<std::string, std::string> textAndObjects(const std::string& query) {
        std::string text;
        RowTextWriter writer(text);
        RowObjects objects;
        EXPECT_TRUE(runQuery(db_.get(), cache_, query, {}, &writer));
        EXPECT_TRUE(runQuery(db_.get(), cache_, query, {}, &objects));
        // Compact, no ASCII escaping, invalid UTF-8 replaced: the settings the writer claims to
        // match, so equal strings mean byte-for-byte equal output.
        return {"[" + text + "]", objects.rows().dump(-1, ' ', false, Json::error_handler_t::replace)};
    }

    DatabaseHandle db_;
    // Room for 100 statements, so no test here evicts from it; eviction is tested on its own small
    // cache.
    StatementCache cache_{100};
};

TEST_F(SqlStatementsTest, BindsEachJsonValueByTheColumnsAffinity) {
    struct Case {
        const char* column;
        Json value;
        const char* storedType;
        Json stored;
    };
    // Each case stores one value in one column through $1 and reads back typeof and the value.
    // Numbers bind as REAL, so 5 arrives as 5.0: the TEXT column keeps "5.0", the INTEGER column
    // turns it into 5 but keeps 5.5 as real, and the untyped column keeps 5.0.
    const Case cases[] = {
        {"s", 5, "text", "5.0"},  // numbers bind as REAL, a TEXT column keeps their text
        {"s", "5", "text", "5"},
        {"i", 5, "integer", 5},  // an INTEGER column turns a whole REAL into an integer
        {"i", 5.5, "real", 5.5},
        {"i", "7", "integer", 7},
        {"any_value", 5, "real", 5.0},
        {"any_value", true, "text", "true"},
        {"any_value", false, "text", "false"},
        {"any_value", Json::parse(R"([1,"a",null])"), "text", R"([1,"a",null])"},
        {"any_value", Json::parse(R"({"k":{"n":2}})"), "text", R"({"k":{"n":2}})"},
        {"any_value", nullptr, "null", nullptr},
        {"any_value", "", "text", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " <- " + c.value.dump());
        // Emptied first so that each case reads back exactly one row, at index 0.
        ASSERT_TRUE(run("DELETE FROM t"));
        ASSERT_TRUE(run(std::string("INSERT INTO t(") + c.column + ") VALUES ($1)", {c.value}));
        auto read = rows(std::string("SELECT typeof(") + c.column + ") AS type, " + c.column + " AS value FROM t");
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ((*read)[0]["type"], c.storedType);
        EXPECT_EQ((*read)[0]["value"], c.stored);
    }
}

TEST_F(SqlStatementsTest, NumberedPlaceholdersTakeTheirOwnValueWhateverTheirOrder) {
    // $2 appears before $1 yet takes the second value: "b", and "b" || "a" gives "ba".
    auto read = rows("SELECT $2 AS second, $1 AS first, $2 || $1 AS both", {"a", "b"});
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ((*read)[0].dump(), R"({"second":"b","first":"a","both":"ba"})");

    ASSERT_TRUE(run("INSERT INTO t(s, i) VALUES ($2, $1)", {1, "one"}));
    EXPECT_EQ(rows("SELECT s, i FROM t")->dump(), R"([{"s":"one","i":1}])");

    // Anonymous placeholders count in order; a placeholder without a value is NULL.
    EXPECT_EQ(rows("SELECT ? AS a, ? AS b, $3 AS c", {"x", "y"})->dump(), R"([{"a":"x","b":"y","c":null}])");

    // The cached statement keeps its placeholders' numbers: run again, it binds the same way.
    for (const char* value : {"c", "d"}) {
        // The second pass runs the cached statement, whose value numbers were worked out once;
        // with "c" the row is {"second":"e","first":"c","both":"ec"}.
        EXPECT_EQ(rows("SELECT $2 AS second, $1 AS first, $2 || $1 AS both", {value, "e"})->dump(),
                  std::string(R"([{"second":"e","first":")") + value + R"(","both":"e)" + value + R"("}])");
    }
}

TEST_F(SqlStatementsTest, ResultsFollowTheValuesStorageClassAndTheColumnOrder) {
    // The blob comes back as an array of byte values, 1e999 overflows to infinity and is written
    // as null, and the largest 64-bit integer stays exact.
    auto read = rows(
        "SELECT 2 AS z, 1 AS a, 1.0 AS one_real, 'text' AS t, NULL AS n, x'00ff10' AS bytes, "
        "1e999 AS infinite, -1e999 AS negative_infinite, 9223372036854775807 AS big, i FROM (SELECT 3 AS i)");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ((*read)[0].dump(),
              R"({"z":2,"a":1,"one_real":1.0,"t":"text","n":null,"bytes":[0,255,16],)"
              R"("infinite":null,"negative_infinite":null,"big":9223372036854775807,"i":3})");
    // The storage class decides, not the declared type: a REAL column may hold an integer.
    ASSERT_TRUE(run("INSERT INTO t(any_value) VALUES (1.0), (1)"));
    // The untyped column keeps each value's own storage class, so 1.0 comes back as 1.0 and 1 as
    // 1.
    EXPECT_EQ(rows("SELECT any_value FROM t")->dump(), R"([{"any_value":1.0},{"any_value":1}])");
    EXPECT_EQ(rows("SELECT * FROM t WHERE 0")->dump(), "[]");
}

TEST_F(SqlStatementsTest, RowTextIsExactlyTheSerialisedRowObjects) {
    // Odd names and values, each written as text and as serialised objects.
    const char* const queries[] = {
        "SELECT 1 AS a, 2 AS b, 3 AS a, 4 AS \"q\"\"uote\", 5 AS \"\", 6 AS \"tab\tnew\nline\", 7 AS \"\u00eb\"",
        "SELECT 0.1 AS r, -0.0 AS z, 1e-7 AS small, 1e21 AS large, 123456789012345.0 AS fifteen, "
        "1.7976931348623157e308 AS max, 4.9e-324 AS tiny, -2.5 AS neg, 1e999 AS inf, -1e999 AS ninf",
        "SELECT -9223372036854775808 AS min, 9223372036854775807 AS max, 0 AS zero, -1 AS minus",
        "SELECT x'' AS empty, x'00ff7f80' AS bytes, NULL AS n, '' AS blank",
        "SELECT char(0, 1, 31, 127, 128, 2028, 65533) AS controls, '\"\\/' AS escapes",
        "SELECT CAST(x'61ff62c3' AS TEXT) AS bad_utf8, CAST(x'e282' AS TEXT) AS cut, "
        "CAST(x'eda080' AS TEXT) AS surrogate, CAST(x'c0af' AS TEXT) AS overlong",
        // The edges of each sequence length, valid and just past them, inside longer texts.
        "SELECT CAST(x'7fc280dfbfe0a080efbfbff0908080f48fbfbf' AS TEXT) AS edges, "
        "CAST(x'6162636465666768e080806162636465666768' AS TEXT) AS overlong3, "
        "CAST(x'6162636465666768f0808080' AS TEXT) AS overlong4, CAST(x'f4908080' AS TEXT) AS past_max, "
        "CAST(x'edbfbf6162636465666768' AS TEXT) AS low_surrogate, CAST(x'c1bf' AS TEXT) AS c1, "
        "CAST(x'f5808080' AS TEXT) AS f5, CAST(x'808080808080808080' AS TEXT) AS lone, "
        "'a long plain text of ascii, then ë ç č € 😀 and \"quotes\" and \\' AS mixed",
        "SELECT 1 AS \"x\" UNION ALL SELECT 2 UNION ALL SELECT 3",
        "SELECT 1 AS one WHERE 0",
        "SELECT 1 AS first; SELECT 'two' AS second, 2.0 AS second",
    };
    for (const char* query : queries) {
        SCOPED_TRACE(query);
        auto [text, objects] = textAndObjects(query);
        EXPECT_EQ(text, objects);
    }
    // Invalid UTF-8 in a column name: the quoted name in the member prefix must be replaced the
    // same way as the object's key.
    auto [badName, badNameObjects] = textAndObjects("SELECT 1 AS \"" + std::string("a\xff\xc3") + "\"");
    EXPECT_EQ(badName, badNameObjects);
    // Texts on both sides of the length that the library's writer takes over.
    auto [longText, longObjects] = textAndObjects(
        "SELECT replace(hex(zeroblob(262144)), '00', 'ë\"a') AS at_limit, "
        "replace(hex(zeroblob(262145)), '00', 'ë\"a') AS past");
    EXPECT_EQ(longText, longObjects);

    // Random doubles (every bit pattern, so also NaNs and infinities), integers and byte strings.
    std::mt19937_64 random(20261216);
    ASSERT_TRUE(run("CREATE TABLE random_values(r REAL, i INTEGER, s TEXT, b BLOB, t TEXT)"));
    for (int n = 0; n < 2000; ++n) {
        const std::uint64_t bits = random();
        double real;
        // Any 64-bit pattern read as a double, so NaN and infinity patterns turn up among ordinary
        // values.
        std::memcpy(&real, &bits, sizeof real);
        // Up to 11 random bytes, stored both as TEXT (often invalid UTF-8) and as BLOB.
        std::string bytes(random() % 12, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random());
        // Mostly valid UTF-8 with the characters JSON escapes, at every offset of a long text.
        static const char* const kPieces[] = {"a", "plain", "\"", "\\", "\n", "\x01", "\x1f", "\x7f",
                                              "\u00eb", "\u010d", "\u20ac", "\U0001F600", "\xff", "\xe2\x82"};
        std::string text;
        // Usually only the first 12 pieces, which are valid UTF-8; one time in eight all 14,
        // adding the lone 0xff byte and the cut three-byte sequence.
        for (std::uint64_t n = random() % 40; n > 0; --n) text += kPieces[random() % (random() % 8 == 0 ? 14 : 12)];
        sqlite3_stmt* raw = nullptr;
        // Prepared directly rather than through runQuery, so the values keep their own types: an
        // int64 and raw bytes, not bindValues' JSON rules under which every number binds as REAL.
        ASSERT_EQ(sqlite3_prepare_v2(db_.get(), "INSERT INTO random_values VALUES (?, ?, ?, ?, ?)", -1, &raw, nullptr),
                  SQLITE_OK);
        StatementHandle insert(raw);
        sqlite3_bind_double(raw, 1, real);
        sqlite3_bind_int64(raw, 2, static_cast<std::int64_t>(random()));
        sqlite3_bind_text(raw, 3, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(raw, 4, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(raw, 5, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(raw), SQLITE_DONE);
    }
    // r / 3 adds computed doubles with long fractions to the stored bit patterns.
    auto [text, objects] = textAndObjects("SELECT r, i, s, b, t, r / 3 AS third FROM random_values");
    EXPECT_EQ(text, objects);
}

TEST_F(SqlStatementsTest, CountsChangedRowsAndKeepsTheLastInsertId) {
    auto inserted = run("INSERT INTO t(s) VALUES ($1)", {"a"});
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->rowsAffected, 1);
    const auto id = inserted->lastInsertId;
    EXPECT_GT(id, 0);

    // Nothing matches, so 0 rows, while the connection's last insert id stays that of the first
    // insert.
    auto nothing = run("UPDATE t SET s = 'b' WHERE 0");
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->rowsAffected, 0);
    EXPECT_EQ(nothing->lastInsertId, id);

    ASSERT_TRUE(run("INSERT INTO t(s) VALUES ('c')"));
    // Two rows exist after the second insert, so updating all of them reports 2.
    auto updated = run("UPDATE t SET s = 'd'");
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->rowsAffected, 2);
    EXPECT_EQ(run("CREATE TABLE u(x)")->rowsAffected, 0);
}

TEST_F(SqlStatementsTest, RowsAffectedAreTheStatementsOwnNotThoseOfTriggersOrForeignKeyActions) {
    // SQLite leaves foreign keys off on each new connection, and the cascade below needs them on.
    sqlite3_exec(db_.get(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    ASSERT_TRUE(run("CREATE TABLE parent(id INTEGER PRIMARY KEY); "
                    "CREATE TABLE child(parent_id INTEGER REFERENCES parent(id) ON DELETE CASCADE); "
                    "CREATE TABLE audit(note TEXT); "
                    "CREATE TRIGGER parent_added AFTER INSERT ON parent BEGIN "
                    "INSERT INTO audit VALUES ('a'); INSERT INTO audit VALUES ('b'); END"));
    EXPECT_EQ(run("INSERT INTO parent(id) VALUES (1)")->rowsAffected, 1);
    ASSERT_TRUE(run("INSERT INTO child VALUES (1), (1), (1)"));
    // The cascade deletes three child rows, and the insert above fired a trigger that added two
    // audit rows; each statement still reports only its own 1.
    EXPECT_EQ(run("DELETE FROM parent WHERE id = 1")->rowsAffected, 1);
    EXPECT_EQ(rows("SELECT count(*) AS n FROM child")->dump(), R"([{"n":0}])");
    // A statement that changes nothing reports 0, not the count of an earlier statement.
    ASSERT_TRUE(run("INSERT INTO audit VALUES ('c'), ('d')"));
    // sqlite3_changes() keeps the count of the last INSERT, UPDATE or DELETE, so a bare read of it
    // here would give 2; the query must report 0.
    EXPECT_EQ(run("SELECT 1")->rowsAffected, 0);
    EXPECT_EQ(run("CREATE TABLE v(x)")->rowsAffected, 0);
}

TEST_F(SqlStatementsTest, RunsEveryStatementOfAQueryInTurn) {
    // Four statements, two of them inserts of one row each, so the counts add to 2. The trailing
    // comment is a tail with no statement.
    auto ran = run("CREATE TABLE m(x); INSERT INTO m VALUES ($1); INSERT INTO m VALUES ($2); -- done", {1, 2});
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->rowsAffected, 2);
    // The values bind as REAL, so the untyped column sums to 3.0 rather than 3.
    EXPECT_EQ(rows("SELECT sum(x) AS total FROM m")->dump(), R"([{"total":3.0}])");
    // Only whitespace: nothing is prepared and no rows come back.
    EXPECT_EQ(rows("  ")->dump(), "[]");
}

TEST_F(SqlStatementsTest, AQueryEndsAtANulCharacter) {
    // 32 bytes with a NUL at index 16; the query ends there, so only the first statement runs.
    const std::string query("SELECT 1 AS one;\0SELECT 2 AS two", 32);
    ASSERT_EQ(query.size(), 32u);
    EXPECT_EQ(rows(query)->dump(), R"([{"one":1}])");
    EXPECT_EQ(rows(std::string("\0", 1))->dump(), "[]");
    EXPECT_EQ(rows(query)->dump(), R"([{"one":1}])") << "the cached statements run the same way";
}

TEST_F(SqlStatementsTest, FailuresCarrySqlitesCodeAndMessageAndLeaveTheStatementReusable) {
    ASSERT_TRUE(run("CREATE TABLE p(id INTEGER PRIMARY KEY, code TEXT UNIQUE)"));
    ASSERT_TRUE(run("INSERT INTO p(code) VALUES ($1)", {"A"}));

    // The message is "error returned from database: (code: N)" followed by SQLite's own text; 2067
    // is the detailed UNIQUE code and 1 the plain error code.
    EXPECT_EQ(run("INSERT INTO p(code) VALUES ($1)", {"A"}).error(),
              "error returned from database: (code: 2067) UNIQUE constraint failed: p.code");
    EXPECT_EQ(run("SELEC 1").error(), R"(error returned from database: (code: 1) near "SELEC": syntax error)");
    EXPECT_EQ(rows("SELECT * FROM missing").error(), "error returned from database: (code: 1) no such table: missing");

    // The cached statement was reset: the same text runs again with other values.
    ASSERT_TRUE(run("INSERT INTO p(code) VALUES ($1)", {"B"}));
    EXPECT_EQ(rows("SELECT code FROM p ORDER BY id")->dump(), R"([{"code":"A"},{"code":"B"}])");
}

TEST_F(SqlStatementsTest, TheCacheHoldsAtMostItsCapacityInStatementsKeepingTheMostRecentlyUsed) {
    StatementCache small(3);
    std::vector<Json> none;
    auto cached = [&](const char* query) { return small.find(query) != nullptr; };
    // Texts "SELECT 1", "SELECT 2" and "SELECT 3", one statement each; "SELECT 1" runs twice, so
    // the recency order ends as 3, 1, 2.
    for (const char* query : {"SELECT 1", "SELECT 2", "SELECT 1", "SELECT 3"})
        ASSERT_TRUE(runQuery(db_.get(), small, query, none, nullptr));
    EXPECT_EQ(small.size(), 3u);

    // A text of two statements takes two places: the two least recently used texts go.
    ASSERT_TRUE(runQuery(db_.get(), small, "SELECT 4; SELECT 5", none, nullptr));
    EXPECT_EQ(small.size(), 3u);
    // find marks an entry as most recently used, so these checks also change the order for the
    // next step.
    EXPECT_TRUE(cached("SELECT 3"));
    EXPECT_TRUE(cached("SELECT 4; SELECT 5"));
    EXPECT_FALSE(cached("SELECT 1"));
    EXPECT_FALSE(cached("SELECT 2"));

    // More statements than the whole cache: run, not kept, and nothing else is pushed out.
    auto many = runQuery(db_.get(), small, "SELECT 6; SELECT 7; SELECT 8; SELECT 9", none, nullptr);
    ASSERT_TRUE(many) << many.error();
    EXPECT_FALSE(cached("SELECT 6; SELECT 7; SELECT 8; SELECT 9"));
    EXPECT_TRUE(cached("SELECT 3"));
    EXPECT_EQ(small.size(), 3u);
}

}  // namespace
}  // namespace sanelo::groups::sql
