// Reads whose page has gone: they end, and their connections go back to the pool.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <stop_token>
#include <thread>

#include "core/runtime.hpp"
#include "groups/sql/database_table.hpp"

namespace sanelo::groups::sql {
namespace {

using namespace std::chrono_literals;

constexpr const char* kDb = "sqlite:patients.db";
constexpr const char* kEndlessRows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i, 'row ' || i AS text FROM n";

// A table of one connection over a fresh folder: a read that kept its connection would leave
// every later statement waiting.
// Thread contract: the fixture itself is used by the test thread only.
class AbandonedReadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("sanelo-abandoned-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        PoolOptions options;
        options.maxConnections = 1;
        options.acquireTimeout = 600s;  // a connection that never comes free shows as no answer
        table_ = std::make_unique<DatabaseTable>([folder = folder_] { return folder; }, options,
                                                 [this](std::function<void()> task) { runtime_.spawn(std::move(task)); });
        ASSERT_TRUE(table_->load(kDb));
    }
    void TearDown() override {
        table_->closeAll();
        runtime_.shutdown();
        std::filesystem::remove_all(folder_);
    }

    // Sends a select; the future holds its whole answer's text or its error.
    std::future<std::expected<std::string, std::string>> select(const std::string& query, std::stop_token page = {},
                                                                std::optional<RowChannel::Streaming> streaming = {}) {
        auto answer = std::make_shared<std::promise<std::expected<std::string, std::string>>>();
        auto future = answer->get_future();
        table_->select(
            kDb, query, {},
            [answer](std::expected<ipc::JsonText, std::string> rows) {
                if (rows) answer->set_value(std::move(rows->text));
                else answer->set_value(std::unexpected(std::move(rows.error())));
            },
            std::move(streaming), std::move(page));
        return future;
    }

    // The table still serves: a plain read answers.
    void expectServed() {
        auto next = select("SELECT 1 AS one");
        ASSERT_EQ(next.wait_for(120s), std::future_status::ready) << "the connection was not given back";
        const auto answer = next.get();
        EXPECT_EQ(answer.value_or(answer.error()), R"([{"one":1}])");
    }

    std::filesystem::path folder_;
    Runtime runtime_{2};
    std::unique_ptr<DatabaseTable> table_;
};

TEST_F(AbandonedReadsTest, AReadWhosePageHasGoneIsInterruptedWhetherItMakesRowsOrNot) {
    for (const char* query : {kEndlessRows,
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n"}) {
        SCOPED_TRACE(query);
        for (const bool runningFirst : {true, false}) {
            std::stop_source page;
            if (!runningFirst) page.request_stop();  // its page went before the read was taken up
            auto abandoned = select(query, page.get_token());
            if (runningFirst) {
                ASSERT_EQ(abandoned.wait_for(50ms), std::future_status::timeout);
                page.request_stop();
            }
            ASSERT_EQ(abandoned.wait_for(120s), std::future_status::ready);
            auto outcome = abandoned.get();
            ASSERT_FALSE(outcome);
            EXPECT_NE(outcome.error().find("interrupted"), std::string::npos) << outcome.error();
            expectServed();
        }
    }
}

TEST_F(AbandonedReadsTest, AStreamedReadThatNobodyReadsEndsWithItsPage) {
    for (int reload = 0; reload < 10; ++reload) {
        std::stop_source page;
        auto started = std::make_shared<std::promise<std::shared_ptr<BodyStream>>>();
        RowChannel::Streaming streaming{1024, [started](ipc::JsonStream stream) { started->set_value(stream.body); }};
        // Its answer is the stream: the whole-answer callback is let go uncalled.
        (void)select(kEndlessRows, page.get_token(), std::move(streaming));
        auto body = started->get_future();
        ASSERT_EQ(body.wait_for(120s), std::future_status::ready);
        // The reader takes nothing more: the answer's writer waits for room until the page goes.
        page.request_stop();
        std::uint8_t buffer[4096];
        while (body.get()->read(buffer, sizeof buffer) != 0) {
        }
        expectServed();
    }
}

TEST_F(AbandonedReadsTest, AReadOfAPageThatStaysRunsToItsEnd) {
    std::stop_source shown;
    auto read = select("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) SELECT count(*) AS n FROM n",
                       shown.get_token());
    ASSERT_EQ(read.wait_for(120s), std::future_status::ready);
    const auto answer = read.get();
    EXPECT_EQ(answer.value_or(answer.error()), R"([{"n":200000}])");
}

}  // namespace
}  // namespace sanelo::groups::sql
