// The test host as the front end's tests use it, and a process killed in the middle of a
// stream of writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <set>
#include <string>

#include "groups/sql/sqlite_handles.hpp"
#include "ipc/command.hpp"

namespace sanelo::groups::sql {
namespace {

using ipc::Json;

// A running sanelo_sql_host with pipes to its standard input and output.
// Thread contract: used by the test thread only.
class HostProcess {
public:
    // Forks a child whose standard input and output become the pipes, and sets XDG_CONFIG_HOME to
    // `configHome` so that the host's roaming folder, and so its database files, live under a
    // folder this test owns. A child whose exec fails exits with 127.
    explicit HostProcess(const std::filesystem::path& configHome) {
        int toHost[2], fromHost[2];
        // Close-on-exec, so that a second host started later does not hold this one's input open.
        EXPECT_EQ(::pipe2(toHost, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(fromHost, O_CLOEXEC), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(toHost[0], STDIN_FILENO);
            ::dup2(fromHost[1], STDOUT_FILENO);
            // dup2 gives descriptors 0 and 1 without close-on-exec, so they survive execl; the
            // originals are closed so that the child holds nothing beyond them.
            for (int fd : {toHost[0], toHost[1], fromHost[0], fromHost[1]}) ::close(fd);
            ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
            ::execl(SANELO_SQL_HOST_PATH, SANELO_SQL_HOST_PATH, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toHost[0]);
        ::close(fromHost[1]);
        // Both ends are buffered stdio streams: `send` only queues a line, and nothing reaches the
        // host until `flush`.
        input_ = ::fdopen(toHost[1], "w");
        output_ = ::fdopen(fromHost[0], "r");
    }
    // Closing the input first gives the host end of input; a host still not reaped is killed and
    // reaped so that no process outlives the test object.
    ~HostProcess() {
        if (input_) std::fclose(input_);
        if (output_) std::fclose(output_);
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // No flush here, so a test can queue several requests and hand them over together, as the
    // first test does with ids 4 to 6.
    void send(int id, const std::string& command, Json args) {
        std::string line = Json{{"id", id}, {"cmd", command}, {"args", std::move(args)}}.dump() + "\n";
        std::fwrite(line.data(), 1, line.size(), input_);
    }
    void flush() { std::fflush(input_); }
    // The next answer line, or null at the end of output.
    Json receive() {
        std::string line;
        // Reads byte by byte up to a newline; at end of output an unterminated tail is still
        // parsed, and an empty line reads as null. A line that is not JSON makes parse throw.
        for (int c; (c = std::fgetc(output_)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
        if (line.empty()) return nullptr;
        return Json::parse(line);
    }
    // Ends the input and returns the exit status.
    int finish() {
        // Closing the input is the host's end of input: it then waits for the answers still due,
        // runs the group's exit hook and exits 0. A host ended by a signal yields -1.
        std::fclose(input_);
        input_ = nullptr;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // SIGKILL gives the host no chance to finish pending writes or run its exit hook; `waited_`
    // keeps the destructor from killing it again.
    void killHard() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        waited_ = true;
    }

private:
    pid_t pid_ = -1;
    bool waited_ = false;
    std::FILE* input_ = nullptr;
    std::FILE* output_ = nullptr;
};

// Keyed by this process's id and the test's name, and emptied first, so a leftover from an earlier
// run cannot change the result.
std::filesystem::path freshHome(const std::string& name) {
    auto home = std::filesystem::temp_directory_path() / ("sanelo-sqlhost-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    return home;
}

TEST(SqlHostTest, AnswersEachRequestByIdAndExitsCleanlyAtTheEndOfInput) {
    const auto home = freshHome("protocol");
    HostProcess host(home);
    // Requests run concurrently, as the bridge runs them: each waits for what it needs.
    host.send(1, "plugin:sql|load", {{"db", "sqlite:patients.db"}});
    host.flush();
    EXPECT_EQ(host.receive().dump(), R"({"id":1,"ok":"sqlite:patients.db"})");
    host.send(2, "plugin:sql|execute", {{"db", "sqlite:patients.db"}, {"query", "CREATE TABLE t(a, b)"}, {"values", Json::array()}});
    host.flush();
    // CREATE TABLE changes no rows, so the statement's own count is 0 even though other statements
    // ran before it on the connection.
    EXPECT_EQ(host.receive().dump(), R"({"id":2,"ok":[0,0]})");
    host.send(3, "plugin:sql|execute",
              {{"db", "sqlite:patients.db"}, {"query", "INSERT INTO t VALUES ($1, $2)"}, {"values", {"x", 2}}});
    host.flush();
    EXPECT_EQ(host.receive().dump(), R"({"id":3,"ok":[1,1]})");
    host.send(4, "plugin:sql|select",
              {{"db", "sqlite:patients.db"}, {"query", "SELECT b, a FROM t"}, {"values", Json::array()}});
    // Id 5 has no `values`, so preparing its arguments fails; id 6 names no command of the group.
    // The host answers both at once without counting them as due.
    host.send(5, "plugin:sql|select", {{"db", "sqlite:patients.db"}, {"query", "SELECT 1"}});
    host.send(6, "plugin:sql|drop_everything", Json::object());
    host.flush();

    // The three answers may arrive in any order, since the host runs requests concurrently, so
    // they are gathered by id.
    std::map<int, std::string> answers;
    for (int i = 0; i < 3; ++i) {
        Json answer = host.receive();
        ASSERT_TRUE(answer.is_object());
        answers[answer["id"].get<int>()] = answer.contains("ok") ? "ok " + answer["ok"].dump()
                                                                 : "error " + answer["error"].get<std::string>();
    }
    // `2.0` and not `2`: every JSON number is bound as a double, so the integer is stored as REAL
    // and read back as a float.
    EXPECT_EQ(answers[4], R"(ok [{"b":2.0,"a":"x"}])");
    EXPECT_EQ(answers[5], "error invalid args `values` for command `select`: command select missing required key values");
    EXPECT_EQ(answers[6], "error Command plugin:sql|drop_everything not found");
    EXPECT_EQ(host.finish(), 0);
    // The host puts the database under the roaming folder in the application's own directory, so
    // its presence proves the XDG_CONFIG_HOME path was used.
    EXPECT_TRUE(std::filesystem::exists(home / "com.varnelstudios.sanelo" / "patients.db"));
    std::filesystem::remove_all(home);
}

TEST(SqlHostTest, AProcessKilledDuringWritesLeavesAnIntactFileWithEveryAnsweredWrite) {
    const auto home = freshHome("killed");
    std::set<std::int64_t> answered;
    {
        HostProcess host(home);
        host.send(1, "plugin:sql|load", {{"db", "sqlite:patients.db"}});
        host.flush();
        ASSERT_EQ(host.receive()["id"], 1);
        host.send(2, "plugin:sql|execute",
                  {{"db", "sqlite:patients.db"},
                   {"query", "CREATE TABLE IF NOT EXISTS log(id INTEGER PRIMARY KEY, n INTEGER, note TEXT)"},
                   {"values", Json::array()}});
        host.flush();
        ASSERT_EQ(host.receive()["id"], 2);

        // All 3000 inserts are queued in one go, far more than the host can finish before the kill
        // after 200 answers.
        constexpr int kWrites = 3000;
        for (int n = 0; n < kWrites; ++n)
            host.send(100 + n, "plugin:sql|execute",
                      {{"db", "sqlite:patients.db"},
                       {"query", "INSERT INTO log(n, note) VALUES ($1, $2)"},
                       {"values", {n, std::string(200, 'a' + n % 26)}}});
        host.flush();
        // Every answer must be a success; the set keeps the insert numbers, the id less 100.
        while (answered.size() < 200) {
            Json answer = host.receive();
            ASSERT_TRUE(answer.contains("ok")) << answer.dump();
            answered.insert(answer["id"].get<std::int64_t>() - 100);
        }
        host.killHard();
    }

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((home / "com.varnelstudios.sanelo" / "patients.db").c_str(), &raw), SQLITE_OK);
    DatabaseHandle db(raw);
    std::string integrity;
    std::set<std::int64_t> stored;
    sqlite3_exec(raw, "PRAGMA integrity_check", [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "";
        return 0;
    }, &integrity, nullptr);
    // The file must be a valid database despite the kill in the middle of writing.
    EXPECT_EQ(integrity, "ok");
    ASSERT_EQ(sqlite3_exec(raw, "SELECT n FROM log", [](void* out, int, char** values, char**) {
        static_cast<std::set<std::int64_t>*>(out)->insert(std::stoll(values[0]));
        return 0;
    }, &stored, nullptr), SQLITE_OK);
    // An answered insert must be in the file: an answer is written only after the statement has
    // run.
    for (auto n : answered) EXPECT_TRUE(stored.contains(n)) << "answered write " << n << " is missing";
    // If every insert was stored, the kill came too late to test anything.
    EXPECT_LT(stored.size(), 3000u) << "the host finished before it was killed; the test proves nothing";
    std::filesystem::remove_all(home);
}

TEST(SqlHostTest, TwoProcessesWritingIntoOneFileBothWaitForTheLockAndEveryInsertSucceeds) {
    const auto home = freshHome("two-writers");
    const Json db = "sqlite:patients.db";
    // Both hosts get the same home and so open the same database file.
    HostProcess first(home), second(home);
    for (HostProcess* host : {&first, &second}) {
        host->send(1, "plugin:sql|load", {{"db", db}});
        host->flush();
        ASSERT_TRUE(host->receive().contains("ok"));
        host->send(2, "plugin:sql|execute",
                   {{"db", db},
                    {"query", "CREATE TABLE IF NOT EXISTS log(id INTEGER PRIMARY KEY, writer INTEGER, n INTEGER)"},
                    {"values", Json::array()}});
        host->flush();
        ASSERT_TRUE(host->receive().contains("ok"));
    }

    // Each host keeps ten inserts in flight, one per pooled connection, so that every insert
    // contends for the file's lock, not for a connection of its own pool.
    constexpr int kInserts = 1500;
    constexpr int kInFlight = 10;
    std::mutex mutex;
    std::map<std::string, int> failures;
    int answered = 0;
    // Sends `kInFlight` inserts, then one more for each answer received, until `kInserts` are
    // sent, so each host always has up to ten waiting. It stops after `kInserts` answers, or early
    // if the host's output ends.
    auto write = [&](HostProcess& host, int writer) {
        auto send = [&](int n) {
            host.send(100 + n, "plugin:sql|execute",
                      {{"db", db}, {"query", "INSERT INTO log(writer, n) VALUES ($1, $2)"}, {"values", {writer, n}}});
        };
        int sent = 0;
        for (; sent < kInFlight; ++sent) send(sent);
        host.flush();
        for (int received = 0; received < kInserts; ++received) {
            Json answer = host.receive();
            if (!answer.is_object()) return;
            {
                // Both writer threads update `answered` and `failures`, so each change is made
                // under the lock.
                std::lock_guard lock(mutex);
                if (answer.contains("ok")) ++answered;
                else ++failures[answer["error"].get<std::string>()];
            }
            if (sent < kInserts) {
                send(sent++);
                host.flush();
            }
        }
    };
    std::thread firstWriter(write, std::ref(first), 1);
    std::thread secondWriter(write, std::ref(second), 2);
    firstWriter.join();
    secondWriter.join();
    // Failures are counted by error text, so a lock timeout would show as one entry with its
    // count.
    EXPECT_TRUE(failures.empty()) << Json(failures).dump();
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(second.finish(), 0);

    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((home / "com.varnelstudios.sanelo" / "patients.db").c_str(), &raw), SQLITE_OK);
    DatabaseHandle opened(raw);
    std::string integrity, stored;
    auto collect = [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "";
        return 0;
    };
    sqlite3_exec(raw, "PRAGMA integrity_check", collect, &integrity, nullptr);
    sqlite3_exec(raw, "SELECT count(*) FROM log", collect, &stored, nullptr);
    EXPECT_EQ(integrity, "ok");
    // The rows counted in the file must match the successful answers from both hosts, 2 × 1500 in
    // all.
    EXPECT_EQ(stored, std::to_string(answered)) << "the stored rows are the answered inserts";
    EXPECT_EQ(answered, 2 * kInserts);
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace sanelo::groups::sql
