// The sql group against direct SQLite calls doing the same work (a connection opened as the
// group opens it, the statement prepared once, the same binding and JSON building) on the same
// file in the same run. The two take turns in rounds, each timed over a block of calls long
// enough for the clock; prints the median of the rounds' own ratios with their spread, for the
// wall time and for the CPU of every thread of the process. Not pass/fail.
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <latch>
#include <map>
#include <thread>

#include "groups/sql/sql_group.hpp"
#include "groups/sql/statements.hpp"
#include "paired_rounds.hpp"

namespace {

using namespace sanelo;
using groups::sql::DatabaseHandle;
using groups::sql::StatementHandle;
using ipc::Json;

constexpr const char* kDb = "sqlite:bench.db";
constexpr int kPatients = 100000;
const char* const kLikeQuery = "SELECT id, first_name, last_name, city, phone FROM patients WHERE last_name LIKE $1";
const char* const kLikeValue = "%ame4999";  // 20 of the 100,000 rows
const char* const kManyQuery = "SELECT id, first_name, last_name, city, phone FROM patients WHERE id <= $1";
const char* const kInsertQuery = "INSERT INTO log(n, note) VALUES ($1, $2)";
const char* const kNoOpQuery = "UPDATE log SET note = note WHERE 0";

// A JSON value as the bridge writes it for the page.
std::string toText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Thread contract: read-only after construction.
class BenchFolders final : public platform::KnownFolders {
public:
    explicit BenchFolders(std::filesystem::path roaming) : roaming_(std::move(roaming)) {}
    std::optional<std::filesystem::path> find(platform::KnownFolder folder) const override {
        if (folder == platform::KnownFolder::RoamingAppData) return roaming_;
        return std::nullopt;
    }

private:
    std::filesystem::path roaming_;
};

// Thread contract: thread-safe (does nothing).
class Unused final : public platform::UiThread, public platform::Opener, public platform::Processes, public Lifecycle {
public:
    void post(std::function<void()> work) override { work(); }
    std::expected<void, std::string> open(const std::string&) override { return {}; }
    std::expected<void, std::string> spawnDetached(const std::string&, const std::vector<std::string>&) override {
        return {};
    }
    std::expected<std::filesystem::path, std::string> currentExecutable() const override { return {}; }
    std::vector<std::string> currentArguments() const override { return {}; }
    void requestExit() override {}
    void requestRestart() override {}
};

// The group set up as in the shell over a database on a RAM-backed folder when there is one,
// so that the disk's flush time does not hide the group's own costs.
// Thread contract: call() from any thread once constructed.
class Bench {
public:
    Bench()
        : roaming_(benchFolder()),
          folders_(roaming_),
          services_{unused_, folders_, unused_, unused_},
          context_(config::buildAppContext(assets::EmbeddedAssetTable{})),
          runtimes_(std::make_unique<Runtime>(1)),
          environment_{context_, runtimes_, services_, unused_},
          group_(groups::sql::makeSqlGroup()) {
        if (!group_.setup(environment_)) std::abort();
        call("load", {{"db", kDb}});
        file_ = roaming_ / context_.config.identifier / "bench.db";
        call("execute", statement("CREATE TABLE patients(id INTEGER PRIMARY KEY, first_name TEXT, last_name TEXT, "
                                  "city TEXT, phone TEXT)"));
        call("execute", statement("CREATE TABLE log(id INTEGER PRIMARY KEY, n INTEGER, note TEXT)"));
        call("execute", statement("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) "
                                  "INSERT INTO patients SELECT x, 'First' || x, 'Name' || (x % 5000), "
                                  "'City' || (x % 40), '+355 69 ' || x FROM c"));
        std::cout << "database: " << file_ << " (" << kPatients << " patients)\n";
    }
    ~Bench() {
        group_.exit();
        runtimes_.shutdown();
        std::filesystem::remove_all(roaming_);
    }

    static Json statement(const std::string& query, Json values = Json::array()) {
        return {{"db", kDb}, {"query", query}, {"values", std::move(values)}};
    }

    // One command as the bridge runs it: arguments parsed, the work at once on the calling
    // thread (a synchronous command) or on the command runtime; the answer as the JSON text
    // that the bridge sends to the page.
    std::string call(const std::string& command, Json args) {
        ipc::Body body{std::move(args)};
        ipc::CallSite site{"main", "main", nullptr, nullptr};
        ipc::ArgReader reader(command, body, site);
        auto work = group_.commands.at(command).prepare(reader);
        if (!work) std::abort();
        auto answered = std::make_shared<std::promise<ipc::Outcome>>();
        auto answer = answered->get_future();
        ipc::CommandContext context{command, {}, {}, site,
                                    ipc::Responder([answered](ipc::Outcome o) { answered->set_value(std::move(o)); })};
        if (group_.commands.at(command).execution == ipc::Execution::Sync) (*work)(context);
        else runtimes_.command().spawn([work = std::move(*work), context]() mutable { work(context); });
        auto outcome = answer.get();
        if (!outcome) {
            std::cerr << command << ": " << outcome.error() << '\n';
            std::abort();
        }
        if (auto* text = std::get_if<ipc::JsonText>(&*outcome)) return std::move(text->text);
        return toText(std::get<Json>(*outcome));
    }

    const std::filesystem::path& file() const { return file_; }

private:
    static std::filesystem::path benchFolder() {
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        auto folder = base / ("sanelo-sql-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return folder;
    }

    std::filesystem::path roaming_;
    BenchFolders folders_;
    Unused unused_;
    platform::Services services_;
    config::AppContext context_;
    Runtimes runtimes_;
    GroupEnvironment environment_;
    CommandGroup group_;
    std::filesystem::path file_;
};

// The baseline: one connection opened as the group opens them, the statement prepared once,
// the page's values bound by the same rules and the rows written into the same JSON text.
// Thread contract: one thread.
class Direct {
public:
    explicit Direct(const std::filesystem::path& file) {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        db_.reset(raw);
        sqlite3_busy_timeout(raw, 5000);
        sqlite3_exec(raw, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    }
    std::string rows(const char* query, const std::vector<Json>& values) {
        sqlite3_stmt* statement = prepared(query);
        groups::sql::bindValues(statement, values);
        std::string text = "[";
        groups::sql::RowTextWriter writer(text);
        writer.beginStatement(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) writer.row(statement);
        text += ']';
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return text;
    }
    // The same rows built as row objects, then serialised as the bridge serialises them.
    std::string rowObjects(const char* query, const std::vector<Json>& values) {
        sqlite3_stmt* statement = prepared(query);
        groups::sql::bindValues(statement, values);
        groups::sql::RowObjects objects;
        objects.beginStatement(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) objects.row(statement);
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return toText(objects.rows());
    }
    std::string execute(const char* query, const std::vector<Json>& values) {
        sqlite3_stmt* statement = prepared(query);
        groups::sql::bindValues(statement, values);
        while (sqlite3_step(statement) == SQLITE_ROW) {
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return toText(Json::array({sqlite3_changes64(db_.get()), sqlite3_last_insert_rowid(db_.get())}));
    }

private:
    sqlite3_stmt* prepared(const char* query) {
        auto& statement = statements_[query];
        if (!statement) {
            sqlite3_stmt* raw = nullptr;
            sqlite3_prepare_v3(db_.get(), query, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
            statement.reset(raw);
        }
        return statement.get();
    }
    DatabaseHandle db_;
    std::map<std::string, StatementHandle> statements_;
};

// Aborts the bench when an answer does not hold `count` rows: a figure of the wrong work is worse
// than none.
void expectRows(const char* what, const std::string& rows, std::size_t count) {
    if (const std::size_t got = Json::parse(rows).size(); got != count) {
        std::fprintf(stderr, "%s: %zu rows, expected %zu\n", what, got, count);
        std::exit(1);
    }
}

// CPU time of the whole process, every thread together: hand-overs between threads cost
// wake-ups and waits on other threads that the timing thread's own CPU time does not show.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

constexpr int kRounds = 15;
constexpr double kBlockSeconds = 0.05;

// Wall and process CPU seconds per call over one block of `calls` calls.
struct PerCall {
    double wall = 0, cpu = 0;
};

PerCall block(int calls, const std::function<void()>& work) {
    const double cpuBefore = processCpuSeconds();
    const double wall = bench::secondsOf([&] { for (int i = 0; i < calls; ++i) work(); });
    return {wall / calls, (processCpuSeconds() - cpuBefore) / calls};
}

// `figure` against `baseline`, taking turns in rounds (the order turning each round, so that
// neither always meets the other's leftovers); prints the medians and the paired ratios.
void compare(const char* label, const std::function<void()>& figure, const std::function<void()>& baseline) {
    figure();
    baseline();
    const int calls = bench::callsPerBlock(baseline, kBlockSeconds);
    std::vector<double> figureWall, baselineWall, figureCpu, baselineCpu;
    for (int round = 0; round < kRounds; ++round) {
        PerCall f, b;
        if (round % 2) {
            b = block(calls, baseline);
            f = block(calls, figure);
        } else {
            f = block(calls, figure);
            b = block(calls, baseline);
        }
        figureWall.push_back(f.wall);
        baselineWall.push_back(b.wall);
        figureCpu.push_back(f.cpu);
        baselineCpu.push_back(b.cpu);
    }
    std::printf("%s (%d rounds of %d calls each side)\n", label, kRounds, calls);
    std::printf("  wall per call: %.1f us against %.1f us; ", bench::median(figureWall) * 1e6,
                bench::median(baselineWall) * 1e6);
    bench::printRatio("", bench::pairedRatio(figureWall, baselineWall));
    std::printf("  process CPU per call, every thread: %.1f us against %.1f us; ", bench::median(figureCpu) * 1e6,
                bench::median(baselineCpu) * 1e6);
    bench::printRatio("", bench::pairedRatio(figureCpu, baselineCpu));
}

// Seconds for `threads` threads making `callsEach` calls each, every thread with a caller of its
// own made by `makeCaller` (a direct caller holds a connection that one thread uses at a time).
double parallelSeconds(int threads, int callsEach, const std::function<std::function<void()>()>& makeCaller) {
    std::vector<std::function<void()>> callers;
    for (int i = 0; i < threads; ++i) callers.push_back(makeCaller());
    std::latch ready(threads + 1);
    std::vector<std::jthread> workers;
    for (auto& caller : callers)
        workers.emplace_back([&ready, &caller, callsEach] {
            ready.arrive_and_wait();
            for (int i = 0; i < callsEach; ++i) caller();
        });
    ready.arrive_and_wait();
    return bench::secondsOf([&] { workers.clear(); });
}

// Statements per second with 10 threads against 1 thread, the two taking turns in rounds.
void scaling(const char* label, const std::function<std::function<void()>()>& makeCaller) {
    constexpr int kThreads = 10;
    auto single = makeCaller();
    const int calls = bench::callsPerBlock(single, kBlockSeconds);
    std::vector<double> tenPerSecond, onePerSecond;
    for (int round = 0; round < kRounds; ++round) {
        auto one = [&] { onePerSecond.push_back(calls / parallelSeconds(1, calls, makeCaller)); };
        auto ten = [&] { tenPerSecond.push_back(kThreads * calls / parallelSeconds(kThreads, calls, makeCaller)); };
        if (round % 2) {
            ten();
            one();
        } else {
            one();
            ten();
        }
    }
    std::printf("  %-8s %.0f/s with 1 thread, %.0f/s with %d; ", label, bench::median(onePerSecond),
                bench::median(tenPerSecond), kThreads);
    bench::printRatio("", bench::pairedRatio(tenPerSecond, onePerSecond));
}

}  // namespace

int main() {
    Bench group;
    Direct direct(group.file());
    int groupInserts = 0, directInserts = 0;

    expectRows("group LIKE", group.call("select", Bench::statement(kLikeQuery, {kLikeValue})), 20);
    expectRows("direct LIKE", direct.rows(kLikeQuery, {kLikeValue}), 20);
    expectRows("group 10,000", group.call("select", Bench::statement(kManyQuery, {10000})), 10000);
    expectRows("direct 10,000", direct.rows(kManyQuery, {10000}), 10000);
    expectRows("objects 10,000", direct.rowObjects(kManyQuery, {10000}), 10000);

    std::printf("\nsql group against direct sqlite3 (same work, same JSON), figure against baseline:\n");
    compare(
        "SELECT 1", [&] { group.call("select", Bench::statement("SELECT 1")); },
        [&] { direct.rows("SELECT 1", {}); });
    compare(
        "no-op execute", [&] { group.call("execute", Bench::statement(kNoOpQuery)); },
        [&] { direct.execute(kNoOpQuery, {}); });
    compare(
        "LIKE, 20 of 100,000 rows", [&] { group.call("select", Bench::statement(kLikeQuery, {kLikeValue})); },
        [&] { direct.rows(kLikeQuery, {kLikeValue}); });
    compare(
        "10,000 rows", [&] { group.call("select", Bench::statement(kManyQuery, {10000})); },
        [&] { direct.rows(kManyQuery, {10000}); });
    compare(
        "insert", [&] { group.call("execute", Bench::statement(kInsertQuery, {groupInserts++, "note"})); },
        [&] { direct.execute(kInsertQuery, {directInserts++, "note"}); });

    std::printf("\ndirect rows built as JSON objects then serialised, against written as JSON text:\n");
    compare(
        "10,000 rows", [&] { direct.rowObjects(kManyQuery, {10000}); }, [&] { direct.rows(kManyQuery, {10000}); });

    std::printf("\nparallel readers of the LIKE, statements per second with 10 threads against 1:\n");
    scaling("direct", [&] {
        auto own = std::make_shared<Direct>(group.file());
        return [own] { own->rows(kLikeQuery, {kLikeValue}); };
    });
    scaling("group", [&] { return [&group] { group.call("select", Bench::statement(kLikeQuery, {kLikeValue})); }; });
    return 0;
}
