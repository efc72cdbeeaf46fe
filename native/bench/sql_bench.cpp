// The sql group against direct SQLite calls doing the same work (prepared once, same JSON
// building), measured in the same run; prints the ratios at the end. Not pass/fail.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <future>
#include <iomanip>
#include <iostream>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

#include "groups/sql/sql_group.hpp"
#include "groups/sql/statements.hpp"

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

Bench& bench() {
    static Bench instance;
    return instance;
}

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

// Checks the last answer's row count once the timing is done.
void expectRows(benchmark::State& state, const std::string& rows, std::size_t count) {
    if (Json::parse(rows).size() != count) state.SkipWithError("wrong number of rows");
}

// CPU time of the whole process, every thread together: hand-overs between threads cost
// wake-ups and waits on other threads that the timing thread's own CPU time does not show.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `one` per iteration and adds the process CPU per statement, in microseconds.
template <class One>
void withProcessCpu(benchmark::State& state, One one) {
    const double before = processCpuSeconds();
    for (auto _ : state) one();
    state.counters["process_cpu_us"] =
        benchmark::Counter((processCpuSeconds() - before) * 1e6, benchmark::Counter::kAvgIterations);
}

void Direct_Select1(benchmark::State& state) {
    Direct direct(bench().file());
    withProcessCpu(state, [&] { benchmark::DoNotOptimize(direct.rows("SELECT 1", {})); });
}
void Group_Select1(benchmark::State& state) {
    withProcessCpu(state, [&] { benchmark::DoNotOptimize(bench().call("select", Bench::statement("SELECT 1"))); });
}
void Direct_NoOpExecute(benchmark::State& state) {
    Direct direct(bench().file());
    withProcessCpu(state, [&] { benchmark::DoNotOptimize(direct.execute(kNoOpQuery, {})); });
}
void Group_NoOpExecute(benchmark::State& state) {
    withProcessCpu(state, [&] { benchmark::DoNotOptimize(bench().call("execute", Bench::statement(kNoOpQuery))); });
}

void Direct_Select20Like(benchmark::State& state) {
    Direct direct(bench().file());
    std::string rows;
    for (auto _ : state) rows = direct.rows(kLikeQuery, {kLikeValue});
    expectRows(state, rows, 20);
    state.SetItemsProcessed(state.iterations());
}
void Group_Select20Like(benchmark::State& state) {
    std::string rows;
    for (auto _ : state) rows = bench().call("select", Bench::statement(kLikeQuery, {kLikeValue}));
    expectRows(state, rows, 20);
    state.SetItemsProcessed(state.iterations());
}
void Direct_Select10000(benchmark::State& state) {
    Direct direct(bench().file());
    std::string rows;
    for (auto _ : state) rows = direct.rows(kManyQuery, {10000});
    expectRows(state, rows, 10000);
}
void Objects_Select10000(benchmark::State& state) {
    Direct direct(bench().file());
    std::string rows;
    for (auto _ : state) rows = direct.rowObjects(kManyQuery, {10000});
    expectRows(state, rows, 10000);
}
void Group_Select10000(benchmark::State& state) {
    std::string rows;
    for (auto _ : state) rows = bench().call("select", Bench::statement(kManyQuery, {10000}));
    expectRows(state, rows, 10000);
}
void Direct_Insert(benchmark::State& state) {
    Direct direct(bench().file());
    int n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(direct.execute(kInsertQuery, {n++, "note"}));
}
void Group_Insert(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(bench().call("execute", Bench::statement(kInsertQuery, {n++, "note"})));
}

BENCHMARK(Direct_Select1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Group_Select1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Direct_NoOpExecute)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Group_NoOpExecute)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Direct_Select20Like)->Unit(benchmark::kMillisecond)->UseRealTime()->ThreadRange(1, 10);
BENCHMARK(Group_Select20Like)->Unit(benchmark::kMillisecond)->UseRealTime()->ThreadRange(1, 10);
BENCHMARK(Direct_Select10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Objects_Select10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Group_Select10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Direct_Insert)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(10000);
BENCHMARK(Group_Insert)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(10000);

// Keeps each run's wall time per statement so the ratios can be printed after the table.
// Thread contract: called by the benchmark runner's thread only.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            // With several threads this is wall time over the iterations of all threads.
            perItem_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (auto cpu = run.counters.find("process_cpu_us"); cpu != run.counters.end())
                cpuPerItem_[run.benchmark_name()] = cpu->second.value;
        }
    }
    // Prints `figure` of each Group_ run beside its Direct_ run.
    template <class Figure>
    static void eachPair(const std::map<std::string, double>& runs, Figure figure) {
        for (const auto& [name, group] : runs) {
            if (!name.starts_with("Group_")) continue;
            auto direct = runs.find("Direct_" + name.substr(6));
            if (direct == runs.end()) continue;
            std::cout << "  " << std::left << std::setw(40) << name.substr(6) << std::right << std::fixed;
            figure(group, direct->second);
        }
    }
    void printRatios() const {
        std::cout << "\nsql group / direct sqlite3 (same work, same JSON), time per statement:\n";
        eachPair(perItem_, [](double group, double direct) { std::cout << std::setprecision(2) << group / direct << "x\n"; });
        std::cout << "\nprocess CPU per statement, every thread (group / direct):\n";
        eachPair(cpuPerItem_, [](double group, double direct) {
            std::cout << std::setprecision(1) << group << " us / " << direct << " us\n";
        });
        auto objects = perItem_.find("Objects_Select10000/real_time");
        auto text = perItem_.find("Direct_Select10000/real_time");
        if (objects != perItem_.end() && text != perItem_.end())
            std::cout << "\ndirect rows built as JSON objects then serialised / written as JSON text: "
                      << std::fixed << std::setprecision(2) << objects->second / text->second << "x\n";
        std::cout << "\nparallel readers, statements per second with 10 threads / with 1 thread:\n";
        for (const char* kind : {"Direct_Select20Like", "Group_Select20Like"}) {
            auto one = perItem_.find(std::string(kind) + "/real_time/threads:1");
            auto ten = perItem_.find(std::string(kind) + "/real_time/threads:10");
            if (one == perItem_.end() || ten == perItem_.end()) continue;
            std::cout << "  " << std::left << std::setw(40) << kind << std::right << std::fixed << std::setprecision(2)
                      << one->second / ten->second << "x\n";
        }
    }

private:
    std::map<std::string, double> perItem_;
    std::map<std::string, double> cpuPerItem_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
