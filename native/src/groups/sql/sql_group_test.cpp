#include "groups/sql/sql_group.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "groups/sql/database_table.hpp"
#include "groups/sql/sqlite_handles.hpp"

namespace sanelo::groups::sql {
namespace {

using namespace std::chrono_literals;
using ipc::Json;

// Known folders of a test: the roaming folder is whatever the test sets.
// Thread contract: set before the group runs, then read-only.
class TestFolders final : public platform::KnownFolders {
public:
    std::optional<std::filesystem::path> roaming;
    std::optional<std::filesystem::path> find(platform::KnownFolder folder) const override {
        return folder == platform::KnownFolder::RoamingAppData ? roaming : std::nullopt;
    }
};

// Thread contract: thread-safe.
class Unused final : public platform::UiThread, public platform::Opener, public platform::Processes, public Lifecycle {
public:
    std::vector<std::string> currentArguments() const override { return {}; }
    void requestExit() override {}
    void requestRestart() override {}
    void post(std::function<void()> work) override { work(); }
    std::expected<void, std::string> open(const std::string&) override {
        return std::unexpected(std::string("unused"));
    }
    std::expected<void, std::string> spawnDetached(const std::string&, const std::vector<std::string>&) override {
        return std::unexpected(std::string("unused"));
    }
    std::expected<std::filesystem::path, std::string> currentExecutable() const override {
        return std::unexpected(std::string("unused"));
    }
};

std::filesystem::path freshFolder(const std::string& name) {
    auto folder = std::filesystem::temp_directory_path() / ("sanelo-sql-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    return folder;
}

// The group set up as the shell sets it up, with its commands called as the bridge calls
// them: arguments through ArgReader and the command's prepare, then the work at once on the
// calling thread (a synchronous command) or on the command runtime.
// Thread contract: the fixture itself is used by the test thread only.
class SqlGroupTest : public ::testing::Test {
protected:
    static constexpr const char* kDb = "sqlite:patients.db";

    void SetUp() override {
        home_ = freshFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        folders_.roaming = home_ / "config";
        group_ = makeSqlGroup();
        ASSERT_TRUE(group_.setup(environment_));
    }
    void TearDown() override {
        if (group_.exit) group_.exit();
        runtimes_.shutdown();
        std::filesystem::remove_all(home_);
    }

    // Sends one command and returns the future of its answer.
    // With `streamed`, the call comes from a transport that takes a streamed answer.
    std::future<ipc::Outcome> send(const std::string& command, Json args, bool streamed = false) {
        auto answer = std::make_shared<std::promise<ipc::Outcome>>();
        auto future = answer->get_future();
        ipc::Body body{std::move(args)};
        ipc::CallSite site{"main", "main", nullptr, nullptr};
        site.streamedAnswers = streamed;
        ipc::ArgReader reader(command, body, site);
        auto work = group_.commands.at(command).prepare(reader);
        if (!work) {
            answer->set_value(std::unexpected(work.error()));
            return future;
        }
        ipc::CommandContext context{command, {}, {}, site,
                                    ipc::Responder([answer](ipc::Outcome outcome) { answer->set_value(std::move(outcome)); })};
        if (group_.commands.at(command).execution == ipc::Execution::Sync) (*work)(context);
        else runtimes_.command().spawn([work = std::move(*work), context]() mutable { work(context); });
        return future;
    }

    // The answer as JSON text, or the error text.
    std::string call(const std::string& command, Json args) {
        auto future = send(command, std::move(args));
        if (future.wait_for(60s) != std::future_status::ready) return "<no answer>";
        return answerText(future.get());
    }
    // The answer's JSON text as the page receives it, or the error text.
    static std::string answerText(const ipc::Outcome& outcome) {
        if (!outcome) return outcome.error();
        if (const auto* text = std::get_if<ipc::JsonText>(&*outcome)) return text->text;
        return std::get<Json>(*outcome).dump();
    }
    std::string execute(const std::string& query, Json values = Json::array()) {
        return call("execute", {{"db", kDb}, {"query", query}, {"values", std::move(values)}});
    }
    std::string select(const std::string& query, Json values = Json::array()) {
        return call("select", {{"db", kDb}, {"query", query}, {"values", std::move(values)}});
    }

    std::filesystem::path home_;
    TestFolders folders_;
    Unused unused_;
    platform::Services services_{unused_, folders_, unused_, unused_};
    config::AppContext context_ = config::buildAppContext(assets::EmbeddedAssetTable{});
    Runtimes runtimes_{std::make_unique<Runtime>(2)};
    GroupEnvironment environment_{context_, runtimes_, services_, unused_};
    CommandGroup group_;
};

TEST_F(SqlGroupTest, LoadCreatesTheFolderAndAnEmptyDatabaseFile) {
    EXPECT_EQ(call("load", {{"db", kDb}}), R"("sqlite:patients.db")");
    const auto file = home_ / "config" / "com.varnelstudios.sanelo" / "patients.db";
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(select("SELECT count(*) AS n FROM sqlite_master"), R"([{"n":0}])");
}

TEST_F(SqlGroupTest, RefusesWhatItCannotServe) {
    struct Case {
        const char* command;
        Json args;
        const char* error;
    };
    const Case cases[] = {
        {"load", {{"db", "postgres:x"}}, "invalid connection url: postgres:x"},
        {"load", {{"db", "patients.db"}}, "invalid connection url: patients.db"},
        {"load", {{"db", "SQLITE:x.db"}}, "invalid connection url: SQLITE:x.db"},
        {"execute", {{"db", kDb}, {"query", "SELECT 1"}, {"values", Json::array()}},
         "database sqlite:patients.db not loaded"},
        {"select", {{"db", "sqlite:other.db"}, {"query", "SELECT 1"}, {"values", Json::array()}},
         "database sqlite:other.db not loaded"},
        {"close", {{"db", kDb}}, "database sqlite:patients.db not loaded"},
        {"execute", {{"db", kDb}, {"query", "SELECT 1"}},
         "invalid args `values` for command `execute`: command execute missing required key values"},
        {"select", {{"db", 1}, {"query", "SELECT 1"}, {"values", Json::array()}},
         "invalid args `db` for command `select`: invalid type: integer `1`, expected a string"},
        {"load", Json::object(), "invalid args `db` for command `load`: command load missing required key db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
        EXPECT_EQ(call(c.command, c.args), c.error);
    }
}

TEST_F(SqlGroupTest, DatabaseNamesStayInsideTheApplicationsFolder) {
    const auto folder = home_ / "config" / "com.varnelstudios.sanelo";
    const std::string withNul("sqlite:a\0b.db", 13);
    struct Case {
        std::string db;
        std::string answer;
    };
    const Case cases[] = {
        {"sqlite:" + (home_ / "abs.db").string(), "invalid connection url: sqlite:" + (home_ / "abs.db").string()},
        {"sqlite:../../x.db", "invalid connection url: sqlite:../../x.db"},
        {"sqlite:..", "invalid connection url: sqlite:.."},
        {"sqlite:sub/../../x.db", "invalid connection url: sqlite:sub/../../x.db"},
        {withNul, "invalid connection url: " + withNul},
        {"sqlite:./here.db", R"("sqlite:./here.db")"},
        {"sqlite:..x.db", R"("sqlite:..x.db")"},
        // A file that cannot be made answers the engine's own text.
        {"sqlite:missing/x.db", "error returned from database: (code: 14) unable to open database file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.db);
        EXPECT_EQ(call("load", {{"db", c.db}}), c.answer);
    }
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_))
        if (entry.is_regular_file()) made.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::ranges::sort(made);
    EXPECT_EQ(made, (std::vector<std::string>{"..x.db", "here.db"})) << "no file outside the folder or under another name";
}

TEST_F(SqlGroupTest, AttachingAnotherFileIsRefused) {
    ASSERT_EQ(call("load", {{"db", kDb}}), R"("sqlite:patients.db")");
    const std::string other = (home_ / "other.db").string();
    EXPECT_EQ(execute("ATTACH DATABASE $1 AS other", {other}),
              "error returned from database: (code: 1) too many attached databases - max 0");
    EXPECT_EQ(select("SELECT count(*) AS n FROM pragma_database_list"), R"([{"n":1}])");
    EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_F(SqlGroupTest, ExecuteAndSelectFollowTheBindingAndResultRules) {
    ASSERT_EQ(call("load", {{"db", kDb}}), R"("sqlite:patients.db")");
    ASSERT_EQ(execute("CREATE TABLE patients(id INTEGER PRIMARY KEY AUTOINCREMENT, personal_number TEXT "
                      "NOT NULL UNIQUE, note TEXT, weight REAL)"),
              "[0,0]");
    ASSERT_EQ(execute("CREATE TABLE visits(id INTEGER PRIMARY KEY, patient_id INTEGER REFERENCES patients(id))"),
              "[0,0]");

    EXPECT_EQ(execute("INSERT INTO patients(personal_number, note, weight) VALUES ($1, $2, $3)", {"A1", 5, 1}),
              "[1,1]");
    EXPECT_EQ(execute("INSERT INTO patients(personal_number, note, weight) VALUES ($1, $2, $3)", {"A2", "5", 1.0}),
              "[1,2]");
    // A statement that inserts nothing reports the connection's previous row id.
    EXPECT_EQ(execute("UPDATE patients SET note = note WHERE id = $1", {99}), "[0,2]");

    EXPECT_EQ(select("SELECT personal_number AS pn, note, typeof(note) AS type FROM patients ORDER BY id"),
              R"([{"pn":"A1","note":"5.0","type":"text"},{"pn":"A2","note":"5","type":"text"}])");
    // A column without affinity keeps 1.0 and 1 apart; both reach the page as the number one.
    ASSERT_EQ(execute("CREATE TABLE mixed(v)"), "[0,2]");
    ASSERT_EQ(execute("INSERT INTO mixed VALUES (1.0), (1)"), "[2,2]");
    EXPECT_EQ(select("SELECT v, typeof(v) AS type FROM mixed ORDER BY rowid"),
              R"([{"v":1.0,"type":"real"},{"v":1,"type":"integer"}])");
    EXPECT_EQ(select("SELECT * FROM patients WHERE personal_number = $1", {"nobody"}), "[]");

    // Failures carry SQLite's code and message and change nothing.
    EXPECT_EQ(execute("INSERT INTO patients(personal_number) VALUES ($1)", {"A1"}),
              "error returned from database: (code: 2067) UNIQUE constraint failed: patients.personal_number");
    EXPECT_EQ(execute("INSERT INTO visits(patient_id) VALUES ($1)", {42}),
              "error returned from database: (code: 787) FOREIGN KEY constraint failed");
    EXPECT_EQ(select("SELECT count(*) AS n FROM visits"), R"([{"n":0}])");
    EXPECT_EQ(select("SELECT count(*) AS n FROM patients"), R"([{"n":2}])");
}

// LIKE as every connection of the group runs it: the case of every letter is ignored (Unicode's
// simple case folding), accents are not, and the rest is SQLite's LIKE.
TEST_F(SqlGroupTest, LikeIgnoresTheCaseOfEveryLetterAndNothingElse) {
    ASSERT_EQ(call("load", {{"db", kDb}}), R"("sqlite:patients.db")");
    const std::string longText = std::string(9996, 'a') + "Çela";  // 10,000 characters
    struct Case {
        Json pattern;
        Json text;
        const char* matched;  // 1, 0, or null
    };
    const Case cases[] = {
        // Letters outside ASCII, in either case.
        {"%çela%", "Ëndrit Çela", "1"},
        {"%ëndrit%", "Ëndrit Çela", "1"},
        {"ËNDRIT%", "Ëndrit Çela", "1"},
        {"%đorđe%", "Đorđe Šćepanović", "1"},
        {"%šćep%", "Đorđe Šćepanović", "1"},
        {"%ŠĆEPANOVIĆ%", "Đorđe Šćepanović", "1"},
        {"čž", "ČŽ", "1"},
        {"σωκρατης", "ΣΩΚΡΑΤΗΣ", "1"},
        {"ẞ", "ß", "1"},   // simple folding: one character for one
        {"ss", "ß", "0"},
        // ASCII as before.
        {"arben", "ARBEN", "1"},
        {"%KRASNIQI", "Arben Krasniqi", "1"},
        {"ana", "anas", "0"},
        {"ana", "an", "0"},
        // Accents are not folded.
        {"%endrit%", "Ëndrit Çela", "0"},
        {"cela", "Çela", "0"},
        {"Ç", "C", "0"},
        // "%" is any run of characters, "_" one character, however many bytes it takes.
        {"_ndrit", "Ëndrit", "1"},
        {"__ndrit", "Ëndrit", "0"},
        {"%an%na", "Banana", "1"},
        {"%ana", "Banana", "1"},
        {"b%A_a", "Banana", "1"},
        {"%", "", "1"},
        {"_", "", "0"},
        {"%%", "Çela", "1"},
        {"100%", "100 mg", "1"},
        // An empty pattern matches only an empty text.
        {"", "", "1"},
        {"", "a", "0"},
        // NULL matches nothing.
        {nullptr, "Çela", "null"},
        {"%", nullptr, "null"},
        // A long text, matched at its end or not at all.
        {"%ÇELA", longText, "1"},
        {"%çela_", longText, "0"},
        {"%a%a%a%a%x", longText, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(select("SELECT $2 LIKE $1 AS m", {c.pattern, c.text}), std::string(R"([{"m":)") + c.matched + "}]")
            << c.pattern << " LIKE " << c.text.dump().substr(0, 40);
    }
}

TEST_F(SqlGroupTest, LikeKeepsSqlitesEscapeLimitsAndComparisonsAndSurvivesIllFormedText) {
    ASSERT_EQ(call("load", {{"db", kDb}}), R"("sqlite:patients.db")");
    EXPECT_EQ(select(R"(SELECT '10%' LIKE '10\%' ESCAPE '\' AS a, '100' LIKE '10\%' ESCAPE '\' AS b, )"
                     R"('A_ë' LIKE 'a\_Ë' ESCAPE '\' AS c, 'Ë%' LIKE 'ëË%' ESCAPE 'Ë' AS d, 'x' LIKE 'x\' ESCAPE '\' AS e, )"
                     R"('x' LIKE 'x' ESCAPE NULL AS f)"),
              R"([{"a":1,"b":0,"c":1,"d":1,"e":0,"f":null}])");
    EXPECT_EQ(select("SELECT 'x' LIKE 'x' ESCAPE 'ab' AS m"),
              "error returned from database: (code: 1) ESCAPE expression must be a single character");
    EXPECT_EQ(select("SELECT 'x' LIKE $1 AS m", {std::string(50001, '%')}),
              "error returned from database: (code: 1) LIKE or GLOB pattern too complex");
    // Equality, NOCASE and GLOB keep SQLite's own rules: only ASCII letters fold.
    EXPECT_EQ(select("SELECT 'Ë' = 'ë' AS a, 'Ë' = 'ë' COLLATE NOCASE AS b, 'A' = 'a' COLLATE NOCASE AS c, "
                     "'Ë' GLOB 'ë' AS d"),
              R"([{"a":0,"b":0,"c":1,"d":0}])");

    // A stored text that is not valid UTF-8 (here "Ana", a lone 0xFF byte, "Çe" and a cut-off
    // two-byte sequence) is read with each ill-formed sequence as one U+FFFD.
    ASSERT_EQ(execute("CREATE TABLE names(v TEXT)"), "[0,0]");
    ASSERT_EQ(execute("INSERT INTO names VALUES (CAST(x'416E61FFC38765C3' AS TEXT)), (NULL)"), "[2,2]");
    struct Case {
        const char* pattern;
        int count;
    };
    const Case cases[] = {{"%", 1}, {"ana_çe_", 1}, {"ANA%ÇE%", 1}, {"%�çe�", 1}, {"ana", 0}, {"anaçe", 0}, {"ana__çe", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(select("SELECT count(*) AS n FROM names WHERE v LIKE $1", {c.pattern}),
                  R"([{"n":)" + std::to_string(c.count) + "}]")
            << c.pattern;
    }
}

TEST_F(SqlGroupTest, LoadingAgainReplacesThePoolAndCloseEndsIt) {
    ASSERT_EQ(call("load", {{"db", kDb}}), R"("sqlite:patients.db")");
    ASSERT_EQ(execute("CREATE TABLE t(x)"), "[0,0]");
    ASSERT_EQ(call("load", {{"db", kDb}}), R"("sqlite:patients.db")");
    EXPECT_EQ(execute("INSERT INTO t VALUES (1)"), "[1,1]");
    EXPECT_EQ(call("close", Json::object()), "true");
    EXPECT_EQ(execute("INSERT INTO t VALUES (2)"), "database sqlite:patients.db not loaded");
    ASSERT_EQ(call("load", {{"db", kDb}}), R"("sqlite:patients.db")");
    EXPECT_EQ(call("close", {{"db", kDb}}), "true");
}

TEST_F(SqlGroupTest, DistinctDatabasesBeyondTheLimitAreRefusedWithoutAFile) {
    std::map<std::string, int> answers;
    for (int i = 0; i < 2000; ++i) {
        const std::string db = "sqlite:p" + std::to_string(i) + ".db";
        const std::string answer = call("load", {{"db", db}});
        ++answers[answer == "\"" + db + "\"" ? "loaded" : answer.substr(0, answer.find(':'))];
        if (i == kMaxOpenDatabases) {
            EXPECT_EQ(answer, "too many databases open: sqlite:p4.db is refused, at most 4 may be open at once");
        }
    }
    EXPECT_EQ(answers, (std::map<std::string, int>{{"loaded", 4}, {"too many databases open", 1996}}));
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home_ / "config" / "com.varnelstudios.sanelo"))
        files += entry.is_regular_file();
    EXPECT_EQ(files, kMaxOpenDatabases);

    // An open one loads again; once one is closed, another name has room.
    EXPECT_EQ(call("load", {{"db", "sqlite:p0.db"}}), R"("sqlite:p0.db")");
    EXPECT_EQ(call("close", {{"db", "sqlite:p1.db"}}), "true");
    EXPECT_EQ(call("load", {{"db", "sqlite:p1999.db"}}), R"("sqlite:p1999.db")");
}

TEST_F(SqlGroupTest, LoadAnswersAnErrorWhenTheDataFolderIsUnavailable) {
    folders_.roaming.reset();
    EXPECT_EQ(call("load", {{"db", kDb}}), "the roaming application data folder could not be found");

    // The roaming folder is a plain file, so the application's folder cannot be made in it.
    std::filesystem::create_directories(home_);
    std::ofstream(home_ / "blocked") << "x";
    folders_.roaming = home_ / "blocked";
    EXPECT_TRUE(call("load", {{"db", kDb}}).starts_with("unable to create the folder ")) ;

    // A file that is not a database fails the load itself.
    folders_.roaming = home_ / "config";
    std::filesystem::create_directories(home_ / "config" / "com.varnelstudios.sanelo");
    std::ofstream(home_ / "config" / "com.varnelstudios.sanelo" / "junk.db") << std::string(4096, 'x');
    EXPECT_EQ(call("load", {{"db", "sqlite:junk.db"}}),
              "error returned from database: (code: 26) file is not a database");
}

TEST_F(SqlGroupTest, TheExitHookWaitsForARunningStatementWithinTheGrace) {
    PoolOptions patient;
    patient.exitGrace = 5min;  // far beyond the statement, however slow the machine
    group_ = makeSqlGroup(patient);
    ASSERT_TRUE(group_.setup(environment_));
    ASSERT_EQ(call("load", {{"db", kDb}}), R"("sqlite:patients.db")");
    ASSERT_EQ(execute("CREATE TABLE n(x INTEGER)"), "[0,0]");
    auto running = send("execute",
                        {{"db", kDb},
                         {"query", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < $1) "
                                   "INSERT INTO n SELECT x FROM c"},
                         {"values", {1000000}}});
    // The exit comes once the statement writes (its journal exists), however long it takes to
    // start on a loaded machine.
    const auto journal = home_ / "config/com.varnelstudios.sanelo/patients.db-journal";
    while (!std::filesystem::exists(journal) && running.wait_for(1ms) != std::future_status::ready) {
    }
    group_.exit();
    ASSERT_EQ(running.wait_for(0s), std::future_status::ready) << "the exit hook returned before the statement";
    auto outcome = running.get();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(std::get<Json>(*outcome)[0], 1000000);

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((home_ / "config/com.varnelstudios.sanelo/patients.db").c_str(), &raw), SQLITE_OK);
    DatabaseHandle db(raw);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT count(*) FROM n", -1, &statement, nullptr), SQLITE_OK);
    StatementHandle owned(statement);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(statement, 0), 1000000);
    EXPECT_FALSE(std::filesystem::exists(home_ / "config/com.varnelstudios.sanelo/patients.db-journal"));
}

TEST_F(SqlGroupTest, TheExitInterruptsAStatementThatOutlastsTheGraceAndLeavesTheFileIntact) {
    PoolOptions brief;
    brief.exitGrace = 300ms;
    group_ = makeSqlGroup(brief);
    ASSERT_TRUE(group_.setup(environment_));
    ASSERT_EQ(call("load", {{"db", kDb}}), R"("sqlite:patients.db")");
    ASSERT_EQ(execute("CREATE TABLE n(x INTEGER)"), "[0,0]");
    ASSERT_EQ(execute("INSERT INTO n VALUES (1)"), "[1,1]");
    const std::string endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ";
    // Endless statements on three connections: a write, a read, and a read whose answer
    // streams to a reader that has stopped reading, as the web view does once its loop ends.
    auto writing = send("execute", {{"db", kDb}, {"query", endless + "INSERT INTO n SELECT x FROM c"}, {"values", Json::array()}});
    auto reading = send("select", {{"db", kDb}, {"query", endless + "SELECT count(*) FROM c"}, {"values", Json::array()}});
    auto streaming = send("select", {{"db", kDb}, {"query", endless + "SELECT x, 'a row' AS note FROM c"}, {"values", Json::array()}},
                          true);
    ASSERT_EQ(streaming.wait_for(60s), std::future_status::ready);
    auto streamed = streaming.get();
    ASSERT_TRUE(streamed && std::holds_alternative<ipc::JsonStream>(*streamed));
    std::this_thread::sleep_for(200ms);

    const auto started = std::chrono::steady_clock::now();
    group_.exit();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_TRUE(std::get<ipc::JsonStream>(*streamed).body->closed());
    for (auto* answer : {&writing, &reading}) {
        ASSERT_EQ(answer->wait_for(5s), std::future_status::ready);
        EXPECT_EQ(answerText(answer->get()), "error returned from database: (code: 9) interrupted");
    }

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((home_ / "config/com.varnelstudios.sanelo/patients.db").c_str(), &raw), SQLITE_OK);
    DatabaseHandle db(raw);
    auto text = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr), SQLITE_OK);
        StatementHandle owned(statement);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    };
    EXPECT_EQ(text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(text("SELECT count(*) FROM n"), "1") << "the interrupted write was rolled back";
}

TEST_F(SqlGroupTest, StatementsWaitingForAConnectionLeaveTheRuntimeFree) {
    PoolOptions one;
    one.maxConnections = 1;
    group_ = makeSqlGroup(one);
    ASSERT_TRUE(group_.setup(environment_));
    ASSERT_EQ(call("load", {{"db", kDb}}), R"("sqlite:patients.db")");

    // The only connection is busy; more statements queue for it than the runtime has threads.
    auto busy = send("select", {{"db", kDb},
                                {"query", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                          "WHERE x < 5000000) SELECT count(*) AS n FROM c"},
                                {"values", Json::array()}});
    std::vector<std::future<ipc::Outcome>> queued;
    for (std::size_t i = 0; i < defaultWorkerCount() + 4; ++i)
        queued.push_back(send("select", {{"db", kDb}, {"query", "SELECT 1 AS one"}, {"values", Json::array()}}));

    // Another command still gets a runtime thread at once.
    auto other = send("load", {{"db", "sqlite:other.db"}});
    ASSERT_EQ(other.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(busy.wait_for(0s), std::future_status::timeout) << "the busy statement ended too soon to show anything";
    EXPECT_TRUE(other.get());

    ASSERT_EQ(busy.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(answerText(busy.get()), R"([{"n":5000000}])");
    for (auto& answer : queued) {
        ASSERT_EQ(answer.wait_for(30s), std::future_status::ready);
        EXPECT_EQ(answerText(answer.get()), R"([{"one":1}])");
    }
}

// The table itself, where the pool can be watched: the page's concurrent statements.
TEST(SqlDatabaseTableTest, FiftyConcurrentReadersAndWritersAllAnswerWithinTenConnectionsAcrossAReload) {
    const auto home = freshFolder("concurrency");
    Runtime runtime(4);
    DatabaseTable table([&]() -> std::expected<std::filesystem::path, std::string> {
        std::filesystem::create_directories(home);
        return home;
    }, PoolOptions{}, [&](std::function<void()> task) { runtime.spawn(std::move(task)); });
    ASSERT_TRUE(table.load("sqlite:c.db"));

    auto executeNow = [&](std::string query, std::vector<Json> values) {
        std::promise<std::expected<ExecuteSummary, std::string>> done;
        table.execute("sqlite:c.db", std::move(query), std::move(values),
                      [&](std::expected<ExecuteSummary, std::string> r) { done.set_value(std::move(r)); });
        return done.get_future().get();
    };
    ASSERT_TRUE(executeNow("CREATE TABLE w(id INTEGER PRIMARY KEY, payload TEXT)", {}));
    ASSERT_TRUE(executeNow("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000) "
                           "INSERT INTO w(payload) SELECT hex(randomblob(100)) FROM c",
                           {}));

    auto firstPool = table.pool("sqlite:c.db");
    std::vector<std::future<std::string>> answers;
    for (int i = 0; i < 50; ++i) {
        // Loading again halfway replaces the pool; the statements it already took still run.
        if (i == 25) {
            ASSERT_TRUE(table.load("sqlite:c.db"));
        }
        auto promise = std::make_shared<std::promise<std::string>>();
        answers.push_back(promise->get_future());
        if (i % 2 == 0) {
            table.execute("sqlite:c.db", "INSERT INTO w(payload) VALUES ($1)", {"writer " + std::to_string(i)},
                          [promise](std::expected<ExecuteSummary, std::string> r) {
                              promise->set_value(r ? "ok" : r.error());
                          });
        } else {
            table.select("sqlite:c.db", "SELECT id, payload FROM w", {},
                         [promise](std::expected<ipc::JsonText, std::string> rows) {
                             if (!rows) promise->set_value(rows.error());
                             else promise->set_value(Json::parse(rows->text).size() >= 5000 ? "ok" : "short");
                         });
        }
    }
    for (auto& answer : answers) {
        ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
        EXPECT_EQ(answer.get(), "ok");
    }
    std::promise<std::expected<ipc::JsonText, std::string>> counted;
    table.select("sqlite:c.db", "SELECT count(*) AS n FROM w WHERE payload LIKE 'writer %'", {},
                 [&](std::expected<ipc::JsonText, std::string> rows) { counted.set_value(std::move(rows)); });
    EXPECT_EQ(counted.get_future().get()->text, R"([{"n":25}])");

    auto pool = table.pool("sqlite:c.db");
    ASSERT_TRUE(pool);
    ASSERT_NE(pool, firstPool);
    EXPECT_LE(firstPool->peakOpenConnections(), 10u);
    EXPECT_GE(firstPool->peakOpenConnections(), 2u);
    EXPECT_LE(pool->peakOpenConnections(), 10u);
    table.closeAll();
    EXPECT_EQ(firstPool->openConnections(), 0u);
    EXPECT_EQ(pool->openConnections(), 0u);
    runtime.shutdown();
    std::filesystem::remove_all(home);
}

// Two tables on one file stand for two copies of the program: SQLite locks the file between
// their connections as between processes. Every insert must wait its turn and none may give
// up. Only a wait in which no write reaches the file for the whole no-progress limit may end,
// so the limit stays far above a loaded machine's pauses (a commit syncs the disk, and a
// thread can wait long for a core); the cap on the whole wait is lifted, since how long the
// contest lasts depends on the machine.
TEST(SqlDatabaseTableTest, WritersOfTwoTablesOnOneFileWaitForEachOtherWhileTheLockChangesHands) {
    const auto home = freshFolder("two-tables");
    Runtime runtime(4);
    PoolOptions options;
    options.connection.busyTimeout = 10s;
    options.connection.busyWaitCap = 1h;
    auto folder = [&]() -> std::expected<std::filesystem::path, std::string> {
        std::filesystem::create_directories(home);
        return home;
    };
    auto post = [&](std::function<void()> task) { runtime.spawn(std::move(task)); };
    DatabaseTable first(folder, options, post), second(folder, options, post);
    ASSERT_TRUE(first.load("sqlite:shared.db"));
    ASSERT_TRUE(second.load("sqlite:shared.db"));
    std::promise<std::expected<ExecuteSummary, std::string>> created;
    // The trigger keeps each insert's write lock for a moment, as a slow disk would.
    first.execute("sqlite:shared.db",
                  "CREATE TABLE log(writer INTEGER, n INTEGER); "
                  "CREATE TRIGGER hold AFTER INSERT ON log BEGIN SELECT count(*) FROM (WITH RECURSIVE "
                  "c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000) SELECT x FROM c); END",
                  {}, [&](auto result) { created.set_value(std::move(result)); });
    ASSERT_TRUE(created.get_future().get());

    constexpr int kInserts = 300;
    std::mutex mutex;
    std::map<std::string, int> failures;
    std::vector<std::future<void>> answers;
    for (int n = 0; n < kInserts; ++n) {
        for (DatabaseTable* table : {&first, &second}) {
            auto answered = std::make_shared<std::promise<void>>();
            answers.push_back(answered->get_future());
            table->execute("sqlite:shared.db", "INSERT INTO log VALUES ($1, $2)", {table == &first ? 1 : 2, n},
                           [&, answered](std::expected<ExecuteSummary, std::string> result) {
                               if (!result) {
                                   std::lock_guard lock(mutex);
                                   ++failures[result.error()];
                               }
                               answered->set_value();
                           });
        }
    }
    for (auto& answer : answers) ASSERT_EQ(answer.wait_for(120s), std::future_status::ready);
    EXPECT_TRUE(failures.empty()) << Json(failures).dump();

    std::promise<std::expected<ipc::JsonText, std::string>> counted;
    second.select("sqlite:shared.db", "SELECT count(*) AS n FROM log", {},
                  [&](std::expected<ipc::JsonText, std::string> rows) { counted.set_value(std::move(rows)); });
    EXPECT_EQ(counted.get_future().get()->text, R"([{"n":600}])");
    first.closeAll();
    second.closeAll();
    runtime.shutdown();
    std::filesystem::remove_all(home);
}

// A peer that holds the write lock while the file keeps changing looks like progress to the
// busy wait; the overall cap still ends the wait with the engine's text.
TEST(SqlDatabaseTableTest, AWriterStarvedByABusyPeerFailsOnceTheWholeWaitReachesItsCap) {
    const auto home = freshFolder("starved");
    Runtime runtime(2);
    PoolOptions options;
    options.connection.busyTimeout = 200ms;
    options.connection.busyWaitCap = 1s;
    auto folder = [&]() -> std::expected<std::filesystem::path, std::string> {
        std::filesystem::create_directories(home);
        return home;
    };
    DatabaseTable table(folder, options, [&](std::function<void()> task) { runtime.spawn(std::move(task)); });
    ASSERT_TRUE(table.load("sqlite:shared.db"));
    std::promise<std::expected<ExecuteSummary, std::string>> created;
    table.execute("sqlite:shared.db", "CREATE TABLE log(n INTEGER)", {},
                  [&](auto result) { created.set_value(std::move(result)); });
    ASSERT_TRUE(created.get_future().get());

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((home / "shared.db").c_str(), &raw), SQLITE_OK);
    DatabaseHandle peer(raw);
    ASSERT_EQ(sqlite3_exec(peer.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::atomic<bool> busy{true};
    std::thread writes([&] {
        while (busy) {
            std::filesystem::last_write_time(home / "shared.db", std::filesystem::file_time_type::clock::now());
            std::this_thread::sleep_for(50ms);
        }
    });

    std::promise<std::expected<ExecuteSummary, std::string>> starved;
    table.execute("sqlite:shared.db", "INSERT INTO log VALUES (1)", {},
                  [&](auto result) { starved.set_value(std::move(result)); });
    auto answer = starved.get_future();
    const bool ended = answer.wait_for(10s) == std::future_status::ready;
    busy = false;
    writes.join();
    sqlite3_exec(peer.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    ASSERT_TRUE(ended) << "the starved writer was still waiting after 10 s";
    auto result = answer.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "error returned from database: (code: 5) database is locked");
    table.closeAll();
    runtime.shutdown();
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace sanelo::groups::sql
