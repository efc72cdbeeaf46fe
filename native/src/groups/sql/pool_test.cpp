#include "groups/sql/pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <latch>
#include <thread>

#include <zlib.h>

#include "groups/sql/row_channel.hpp"
#include "groups/sql/test_seams.hpp"

namespace sanelo::groups::sql {
namespace {

using namespace std::chrono_literals;

// Polls `condition` for up to a minute: what it waits for comes within milliseconds on an idle
// machine and only later on a loaded one.
template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A pool over a fresh database file; the pool is closed (and waited for) at the end.
// Thread contract: the fixture itself is used by the test thread only.
class SqlPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("sanelo-pool-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        if (pool_) closeAndWait(*pool_);
        std::filesystem::remove_all(folder_);
    }

    std::shared_ptr<Pool> open(PoolOptions options) {
        auto pool = Pool::open(folder_ / "test.db", options);
        EXPECT_TRUE(pool) << pool.error();
        pool_ = *pool;
        return pool_;
    }

    static void closeAndWait(Pool& pool) {
        std::promise<void> closed;
        pool.close(true, [&] { closed.set_value(); });
        closed.get_future().wait();
    }

    static std::expected<Lease, std::string> acquireNow(Pool& pool) {
        std::promise<std::expected<Lease, std::string>> result;
        auto future = result.get_future();
        pool.acquire([&](std::expected<Lease, std::string> lease) { result.set_value(std::move(lease)); });
        return future.get();
    }

    // Runs `query` on the leased connection and waits for it.
    static std::expected<ExecuteSummary, std::string> run(Connection& connection, std::string query) {
        auto result = std::make_shared<std::promise<std::expected<ExecuteSummary, std::string>>>();
        auto future = result->get_future();
        connection.submit(Job{[query, result](WorkerSession& session) {
                                  result->set_value(runQuery(session.db, session.statements, query, {}, nullptr));
                              },
                              [result](const std::string& error) { result->set_value(std::unexpected(error)); }});
        return future.get();
    }

    std::filesystem::path folder_;
    std::shared_ptr<Pool> pool_;
};

TEST_F(SqlPoolTest, AWaitForAFreeConnectionIsServedByAReturnOrTimesOut) {
    PoolOptions options;
    options.maxConnections = 1;
    options.acquireTimeout = 200ms;
    auto pool = open(options);

    auto held = acquireNow(*pool);
    ASSERT_TRUE(held);
    // Nobody gives the connection back: the wait ends with the timeout text.
    EXPECT_EQ(acquireNow(*pool).error(), kPoolTimedOut);

    // A connection given back goes straight to the caller that waits.
    std::promise<std::expected<Lease, std::string>> waited;
    pool->acquire([&](std::expected<Lease, std::string> lease) { waited.set_value(std::move(lease)); });
    { Lease done = std::move(*held); }
    auto lease = waited.get_future().get();
    ASSERT_TRUE(lease) << lease.error();
    EXPECT_EQ(pool->peakOpenConnections(), 1u);
}

TEST_F(SqlPoolTest, AClosedPoolRefusesCallersAndClosesOnlyOnceEveryConnectionIsBack) {
    PoolOptions options;
    options.maxConnections = 1;
    auto pool = open(options);
    auto held = acquireNow(*pool);
    ASSERT_TRUE(held);

    std::promise<std::expected<Lease, std::string>> waiting;
    pool->acquire([&](std::expected<Lease, std::string> lease) { waiting.set_value(std::move(lease)); });
    std::atomic<bool> closed{false};
    pool->close(true, [&] { closed = true; });

    EXPECT_EQ(waiting.get_future().get().error(), kPoolClosed);
    EXPECT_EQ(acquireNow(*pool).error(), kPoolClosed);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(closed) << "the pool closed while a connection was still in use";
    ASSERT_TRUE(run(held->connection(), "CREATE TABLE still_usable(x)"));

    { Lease done = std::move(*held); }
    EXPECT_TRUE(eventually([&] { return closed.load(); }));
    EXPECT_EQ(pool->openConnections(), 0u);
}

TEST_F(SqlPoolTest, AThreadThatCannotStartFailsTheOpenGivesTheSlotBackAndEndsNothing) {
    if constexpr (!config::build::kTestSeams) GTEST_SKIP() << "needs the test build's seams";
    // Opening the pool: its first connection's worker, then its housekeeping.
    for (int startingFirst : {0, 1}) {
        seams::failThreadStarts(1, startingFirst);
        auto failed = Pool::open(folder_ / "test.db", PoolOptions{});
        ASSERT_FALSE(failed) << startingFirst;
        EXPECT_EQ(failed.error(), kCrashedWorker);
    }

    PoolOptions options;
    options.maxConnections = 1;
    options.maxLifetime = 300ms;
    auto pool = open(options);
    auto held = acquireNow(*pool);
    ASSERT_TRUE(held);
    EXPECT_EQ(pool->openConnections(), 1u);

    // On the caller's thread: a connection of a second pool slot cannot start.
    options.maxConnections = 2;
    auto second = Pool::open(folder_ / "test.db", options);
    ASSERT_TRUE(second);
    auto secondHeld = acquireNow(**second);
    ASSERT_TRUE(secondHeld);
    seams::failThreadStarts(1);
    EXPECT_EQ(acquireNow(**second).error(), kCrashedWorker);
    EXPECT_EQ((*second)->openConnections(), 1u) << "the slot was not given back";
    EXPECT_TRUE(acquireNow(**second)) << "the pool shrank for good";
    { Lease done = std::move(*secondHeld); }
    closeAndWait(**second);

    // On the housekeeping thread: the old connection comes back and is closed, and the
    // connection opened for the caller waiting meanwhile cannot start.
    std::promise<std::expected<Lease, std::string>> waiting;
    pool->acquire([&](std::expected<Lease, std::string> lease) { waiting.set_value(std::move(lease)); });
    std::this_thread::sleep_for(options.maxLifetime);
    seams::failThreadStarts(1);
    { Lease done = std::move(*held); }
    EXPECT_EQ(waiting.get_future().get().error(), kCrashedWorker);
    EXPECT_TRUE(eventually([&] { return pool->openConnections() == 0; })) << "the slot was not given back";
    auto again = acquireNow(*pool);
    EXPECT_TRUE(again) << again.error();
}

TEST_F(SqlPoolTest, IdleAndOldConnectionsAreClosedAndReplaced) {
    PoolOptions options;
    options.idleTimeout = 100ms;
    auto pool = open(options);
    EXPECT_TRUE(eventually([&] { return pool->openConnections() == 0; })) << "an idle connection stayed open";
    ASSERT_TRUE(acquireNow(*pool)) << "a pool whose connections all closed opens a new one";

    PoolOptions short_lived;
    short_lived.maxLifetime = 100ms;
    auto aging = Pool::open(folder_ / "aging.db", short_lived);
    ASSERT_TRUE(aging);
    auto first = acquireNow(**aging);
    ASSERT_TRUE(first);
    const auto firstOpened = first->connection().openedAt();
    std::this_thread::sleep_for(150ms);
    { Lease done = std::move(*first); }
    auto second = acquireNow(**aging);
    ASSERT_TRUE(second);
    EXPECT_NE(second->connection().openedAt(), firstOpened) << "a connection past its lifetime was handed out";
    { Lease done = std::move(*second); }
    closeAndWait(**aging);
}

TEST_F(SqlPoolTest, AConnectionUsedAgainAndAgainStaysOpenAndClosesOnceLeftIdle) {
    using Clock = std::chrono::steady_clock;
    PoolOptions options;
    options.idleTimeout = 500ms;
    auto pool = open(options);
    // Used for three idle timeouts, never idle for one. A loaded machine can stall the test
    // between two uses for longer than the timeout, and the pool may then rightly close the
    // connection: such a pause is measured (the connection was idle for less than the time from
    // its release to the next acquire) and starts the count afresh instead of failing.
    std::optional<Clock::time_point> openedAt;
    auto keptSince = Clock::now();
    auto released = keptSince;
    for (int use = 0; Clock::now() - keptSince < 3 * options.idleTimeout; ++use) {
        ASSERT_LT(use, 1000) << "the test stalled for longer than the idle timeout again and again";
        auto lease = acquireNow(*pool);
        const auto acquired = Clock::now();
        ASSERT_TRUE(lease);
        const auto opened = lease->connection().openedAt();
        if (openedAt && acquired - released < options.idleTimeout)
            EXPECT_EQ(opened, *openedAt) << "use " << use << " got another connection";
        else if (openedAt && opened != *openedAt)
            keptSince = acquired;
        openedAt = opened;
        ASSERT_TRUE(run(lease->connection(), "SELECT 1"));
        released = Clock::now();
        { Lease done = std::move(*lease); }
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(pool->peakOpenConnections(), 1u);
    EXPECT_TRUE(eventually([&] { return pool->openConnections() == 0; })) << "the idle connection stayed open";
}

TEST_F(SqlPoolTest, ADeadWorkerAnswersTheCrashTextAndThePoolOpensAFreshConnection) {
    auto pool = open(PoolOptions{});
    auto lease = acquireNow(*pool);
    ASSERT_TRUE(lease);
    Connection& broken = lease->connection();

    std::promise<std::string> crashed;
    broken.submit(Job{[](WorkerSession&) { throw std::runtime_error("worker fault"); },
                      [&](const std::string& error) { crashed.set_value(error); }});
    EXPECT_EQ(crashed.get_future().get(), kCrashedWorker);
    EXPECT_TRUE(eventually([&] { return !broken.alive(); }));
    EXPECT_EQ(run(broken, "SELECT 1").error(), kCrashedWorker);

    { Lease done = std::move(*lease); }
    auto fresh = acquireNow(*pool);
    ASSERT_TRUE(fresh) << fresh.error();
    EXPECT_TRUE(fresh->connection().alive());
    EXPECT_TRUE(run(fresh->connection(), "SELECT 1"));
}

// The UI thread hands statements to the pool, so an acquire must never wait for a file: here
// another program holds the database locked while the pool has to open a second connection.
TEST_F(SqlPoolTest, AnAcquireThatMustOpenAConnectionReturnsAtOnceAndIsServedOnceTheFileOpens) {
    auto pool = open(PoolOptions{});
    auto held = acquireNow(*pool);
    ASSERT_TRUE(held);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2((folder_ / "test.db").c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    DatabaseHandle other(raw);
    ASSERT_EQ(sqlite3_exec(other.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    std::promise<std::expected<Lease, std::string>> opened;
    auto settled = opened.get_future();
    const auto started = std::chrono::steady_clock::now();
    pool->acquire([&](std::expected<Lease, std::string> lease) { opened.set_value(std::move(lease)); });
    // A caller that waited for the file would wait the whole busy timeout, the lock being held.
    EXPECT_LT(std::chrono::steady_clock::now() - started, PoolOptions{}.connection.busyTimeout)
        << "the caller waited for the locked file";
    EXPECT_EQ(settled.wait_for(300ms), std::future_status::timeout) << "the new connection read a locked file";
    EXPECT_EQ(pool->openConnections(), 2u) << "the opening connection holds its place in the pool";

    ASSERT_EQ(sqlite3_exec(other.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(settled.wait_for(60s), std::future_status::ready);
    auto lease = settled.get();
    ASSERT_TRUE(lease) << lease.error();
    EXPECT_TRUE(run(lease->connection(), "SELECT 1"));
    EXPECT_EQ(pool->peakOpenConnections(), 2u);
}

TEST_F(SqlPoolTest, ManyCallersShareAtMostTheMaximumOfConnections) {
    auto pool = open(PoolOptions{});
    std::atomic<int> holding{0}, mostHeld{0}, served{0};
    // Every caller asks at once, and holds its connection until another caller holds one too
    // (or a pool that serves one at a time has had ample time to open a second): on a busy
    // machine a thread may otherwise start only after the one before it has finished.
    std::latch allStarted(50);
    std::vector<std::thread> callers;
    for (int i = 0; i < 50; ++i) {
        callers.emplace_back([&] {
            allStarted.arrive_and_wait();
            auto lease = acquireNow(*pool);
            ASSERT_TRUE(lease) << lease.error();
            const int now = ++holding;
            int seen = mostHeld.load();
            while (now > seen && !mostHeld.compare_exchange_weak(seen, now)) {
            }
            const auto givenUpAt = std::chrono::steady_clock::now() + 10s;
            while (mostHeld.load() < 2 && std::chrono::steady_clock::now() < givenUpAt) std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(10ms);
            --holding;
            ++served;
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(served, 50);
    EXPECT_LE(mostHeld, 10);
    EXPECT_LE(pool->peakOpenConnections(), 10u);
    EXPECT_GE(pool->peakOpenConnections(), 2u);
}

// The drain tasks a channel posts, held until the test runs them on its own thread.
// Thread contract: poster() from any thread; runUntil() on the test thread.
class HeldDrains {
public:
    RowChannel::Post poster() {
        return [this](std::function<void()> task) {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
            ++posted_;
        };
    }
    // Runs what has been posted, again and again, until `future` is ready.
    template <class Future>
    void runUntil(const Future& future) {
        while (future.wait_for(1ms) != std::future_status::ready) {
            std::vector<std::function<void()>> tasks;
            {
                std::lock_guard lock(mutex_);
                tasks.swap(tasks_);
            }
            for (auto& task : tasks) task();
        }
    }
    std::size_t posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;
    std::size_t posted_ = 0;
};

// Writes rows {"n": 0}, {"n": 1}, ... as a worker does.
void writeRows(RowChannel& channel, int rows, std::atomic<int>* written = nullptr) {
    for (int i = 0; i < rows; ++i) {
        channel.staging() += (i ? ",{\"n\":" : "{\"n\":") + std::to_string(i) + "}";
        channel.rowWritten();
        if (written) ++*written;
    }
}

void expectRows(const std::string& text, int rows) {
    Json parsed = Json::parse(text);
    ASSERT_EQ(parsed.size(), static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) EXPECT_EQ(parsed[i]["n"], i);
}

// A reader that does not keep up: drains are held here and run only when the test says.
TEST(SqlRowChannelTest, ASlowReaderHoldsTheWorkerBackAtTheChannelsCapacity) {
    HeldDrains drains;
    std::promise<std::expected<ipc::JsonText, std::string>> answered;
    auto channel = RowChannel::make(50, drains.poster(), [&](std::expected<ipc::JsonText, std::string> rows) {
        answered.set_value(std::move(rows));
    });

    std::atomic<int> pushed{0};
    std::thread worker([&] {
        writeRows(*channel, 120, &pushed);
        channel->finish({});
    });
    ASSERT_TRUE(eventually([&] { return channel->held() == 50; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(channel->held(), 50u) << "the worker ran ahead of the reader";
    EXPECT_LE(pushed.load(), 50);

    auto future = answered.get_future();
    drains.runUntil(future);
    worker.join();
    auto answer = future.get();
    ASSERT_TRUE(answer);
    expectRows(answer->text, 120);
}

// A result that ends before its first batch (half the capacity) is full is answered by the
// producer itself, with nothing posted; a longer one goes through the drain.
TEST(SqlRowChannelTest, AResultShorterThanOneBatchIsAnsweredByTheProducerWithNothingPosted) {
    struct Case {
        int rows;
        bool fails;
        bool drained;
    };
    for (const Case c : {Case{0, false, false}, Case{1, false, false}, Case{24, false, false}, Case{1, true, false},
                         Case{25, false, true}, Case{26, true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.rows << " rows" << (c.fails ? ", failing" : ""));
        HeldDrains drains;
        std::promise<std::pair<std::expected<ipc::JsonText, std::string>, std::thread::id>> answered;
        auto channel = RowChannel::make(50, drains.poster(), [&](std::expected<ipc::JsonText, std::string> rows) {
            answered.set_value({std::move(rows), std::this_thread::get_id()});
        });
        std::thread producer([&] {
            writeRows(*channel, c.rows);
            if (c.fails) channel->finish(std::unexpected(std::string("error returned from database: (code: 1) x")));
            else channel->finish({});
        });
        const auto producerId = producer.get_id();
        auto future = answered.get_future();
        drains.runUntil(future);
        producer.join();
        auto [answer, answeredOn] = future.get();
        EXPECT_EQ(drains.posted() != 0, c.drained);
        EXPECT_EQ(answeredOn == producerId, !c.drained);
        EXPECT_EQ(channel->held(), 0u);
        if (c.fails) {
            EXPECT_EQ(answer.error(), "error returned from database: (code: 1) x");
        } else {
            ASSERT_TRUE(answer);
            expectRows(answer->text, c.rows);
        }
    }
}

// The text of a gzip member, read from `body` to its end.
std::string unpackBody(BodyStream& body) {
    std::string packed;
    std::uint8_t piece[4096];
    while (std::size_t read = body.read(piece, sizeof piece)) packed.append(reinterpret_cast<char*>(piece), read);
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    std::string text;
    char out[1 << 16];
    stream.next_in = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    int state = Z_OK;
    while (state == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(out);
        stream.avail_out = sizeof out;
        state = inflate(&stream, Z_NO_FLUSH);
        text.append(out, sizeof out - stream.avail_out);
    }
    EXPECT_EQ(state, Z_STREAM_END);
    inflateEnd(&stream);
    return text;
}

// An answer that grows beyond the streaming size goes out as a stream whose text, without its
// line feeds, is the whole answer's text, each line feed standing between two rows; a failure
// after the stream has started ends it with the error as a JSON string; a smaller answer, or
// one that fails before, is answered whole.
TEST(SqlRowChannelTest, ALargeAnswerIsStreamedAsTheSameRowsAndAFailureMidwayEndsItWithTheError) {
    const std::string error = "error returned from database: (code: 1) malformed JSON";
    struct Case {
        int rows;
        bool fails;
        bool streamed;
    };
    for (const Case c : {Case{2000, false, true}, Case{2000, true, true}, Case{30, false, false}, Case{30, true, false}}) {
        SCOPED_TRACE(::testing::Message() << c.rows << " rows" << (c.fails ? ", failing" : ""));
        HeldDrains drains;
        std::promise<std::string> answered;
        std::thread reader;
        RowChannel::Streaming streaming{1000, [&](ipc::JsonStream stream) {
                                            reader = std::thread([&answered, body = stream.body] {
                                                answered.set_value("stream: " + unpackBody(*body));
                                            });
                                        }};
        auto channel = RowChannel::make(
            50, drains.poster(),
            [&](std::expected<ipc::JsonText, std::string> rows) {
                answered.set_value(rows ? "whole: " + rows->text : "error: " + rows.error());
            },
            std::move(streaming));
        std::thread producer([&] {
            writeRows(*channel, c.rows);
            channel->finish(c.fails ? std::expected<void, std::string>(std::unexpected(error))
                                    : std::expected<void, std::string>());
        });
        auto future = answered.get_future();
        drains.runUntil(future);
        producer.join();
        if (reader.joinable()) reader.join();
        std::string answer = future.get();
        EXPECT_EQ(channel->held(), 0u);
        std::string expected = "[";
        for (int i = 0; i < c.rows; ++i) expected += (i ? ",{\"n\":" : "{\"n\":") + std::to_string(i) + "}";
        expected += "]";
        if (!c.streamed) {
            EXPECT_EQ(answer, c.fails ? "error: " + error : "whole: " + expected);
            continue;
        }
        ASSERT_TRUE(answer.starts_with("stream: ")) << answer.substr(0, 200);
        std::string text = answer.substr(8);
        std::string ending = c.fails ? "\n" + Json(error).dump() : "\n]";
        ASSERT_TRUE(text.ends_with(ending)) << text.substr(text.size() - std::min<std::size_t>(text.size(), 200));
        text.resize(text.size() - ending.size());
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            EXPECT_EQ(text[at + 1], ',') << "a line feed inside a row at " << at;
        std::erase(text, '\n');
        EXPECT_GT(std::ranges::count(answer, '\n'), 10);
        EXPECT_EQ(text + "]", expected);
        if (c.fails) {
            EXPECT_FALSE(Json::accept(answer.substr(8))) << "a failed answer reads as JSON";
        }
    }
}

// A page that stops reading a streamed answer does not hold the worker: the rest of the rows
// are drained and dropped.
TEST(SqlRowChannelTest, AStreamedAnswerThePageStopsReadingLetsTheWorkerFinish) {
    HeldDrains drains;
    std::promise<void> ended;
    std::shared_ptr<BodyStream> body;
    auto channel = RowChannel::make(
        50, drains.poster(), [](std::expected<ipc::JsonText, std::string>) { ADD_FAILURE() << "answered whole"; },
        RowChannel::Streaming{1000, [&](ipc::JsonStream stream) {
                                  body = stream.body;
                                  body->cancel();
                              }});
    std::thread producer([&] {
        writeRows(*channel, 200'000);
        channel->finish({});
        ended.set_value();
    });
    auto future = ended.get_future();
    drains.runUntil(future);
    producer.join();
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->closed());
    EXPECT_EQ(channel->held(), 0u);
}

}  // namespace
}  // namespace sanelo::groups::sql
