/*
 * Tests usage events against a loopback HTTPS intake: a helper Python server, started with a
 * freshly made test CA and server certificate, writes a log that the test reads as one JSON line
 * per request, and answers with the status and delay the test writes to files. The suite shares
 * one server, and each test resets its log, status and delay first. Further tests cover the
 * argument checks of track_event, session renewal and capacity of the queue, and the region lookup
 * from the key.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "group_harness.hpp"
#include "helper_process.hpp"
#include "groups/aptabase/aptabase_group.hpp"
#include "groups/aptabase/usage_events.hpp"

namespace sanelo::groups::aptabase {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// The application key sent with each request; the intake's log shows it back as appKey.
constexpr const char* kKey = "A-EU-0000000001";

// A test CA, a server certificate it signed, and the loopback intake serving with it.
// Thread contract: used by the test thread only.
class IntakeServer {
public:
    // On any failure the constructor returns early with the port left at 0, so ready() is false
    // and each test's SetUp fails its assertion instead of crashing.
    IntakeServer() {
        std::string pattern = (stdfs::temp_directory_path() / "sanelo-intake-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        dir_ = pattern;
        std::string script = "cd '" + dir_.string() + "' && " + std::string(SANELO_OPENSSL) +
                             " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key"
                             " -out ca.pem -days 2 -subj '/CN=Sanelo Test CA'"
                             " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
                             " && " + SANELO_OPENSSL +
                             " req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key"
                             " -out server.csr -subj /CN=localhost"
                             " && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\nextendedKeyUsage=serverAuth\\n'"
                             " > ext.cnf && " + SANELO_OPENSSL +
                             " x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem"
                             " -days 2 -extfile ext.cnf";
        // The subshell's output is discarded; only its exit status is checked.
        if (std::system(("(" + script + ") >/dev/null 2>&1").c_str()) != 0) return;

        server_ = std::make_unique<testing::HelperProcess>(
            std::vector<std::string>{SANELO_PYTHON3, SANELO_TEST_SERVER, (dir_ / "server.pem").string(),
                                     (dir_ / "server.key").string(), logPath().string(), statusPath().string(),
                                     delayPath().string()});
        // The helper's first output line is read as the port it listens on; anything that is not a
        // number gives 0.
        port_ = std::atoi(server_->firstLine().c_str());
    }
    ~IntakeServer() {
        // The server process is stopped before its directory, with its certificate and log, is
        // removed.
        server_.reset();
        if (!dir_.empty()) stdfs::remove_all(dir_);
    }

    bool ready() const { return port_ > 0; }
    // trusted adds the test CA as an extra trust anchor; untrusted gives none, so the certificate
    // check fails before a request is sent.
    ServiceAddress trusted() const { return {"https://localhost:" + std::to_string(port_), dir_ / "ca.pem"}; }
    ServiceAddress untrusted() const { return {"https://localhost:" + std::to_string(port_), std::nullopt}; }
    // Writing these files sets the status and delay of the answers that follow.
    void answerWith(int status) const { std::ofstream(statusPath()) << status; }
    void answerAfter(double seconds) const { std::ofstream(delayPath()) << seconds; }
    // Removing the log empties requests() until the server writes again, because a missing file
    // reads as no requests.
    void forget() const { stdfs::remove(logPath()); }
    std::vector<Json> requests() const {
        std::vector<Json> lines;
        std::ifstream in(logPath());
        for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
        return lines;
    }
    std::vector<std::size_t> batchSizes() const {
        std::vector<std::size_t> sizes;
        // Each request body is a JSON array of events, so its size is the batch size.
        for (const Json& r : requests()) sizes.push_back(r["body"].size());
        return sizes;
    }

private:
    stdfs::path logPath() const { return dir_ / "requests.jsonl"; }
    stdfs::path statusPath() const { return dir_ / "status"; }
    stdfs::path delayPath() const { return dir_ / "delay"; }

    stdfs::path dir_;
    std::unique_ptr<testing::HelperProcess> server_;
    int port_ = 0;
};

// A loopback address where nothing listens.
ServiceAddress unreachable() {
    // Binding to port 0 lets the system pick a free loopback port, which is read back and then
    // closed, so a connection to it is refused unless another program takes the port.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return {"https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), std::nullopt};
}

class UsageEventsTest : public ::testing::Test {
protected:
    // One server for the whole suite, since making its certificates runs openssl three times.
    static void SetUpTestSuite() { server = new IntakeServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // Each test starts with an empty log, status 200 and no delay.
    void SetUp() override {
        ASSERT_TRUE(server->ready()) << "the loopback intake did not start";
        server->forget();
        server->answerWith(200);
        server->answerAfter(0);
    }
    std::shared_ptr<UsageEvents> events(ServiceAddress service) {
        // A 5 s request timeout, system properties holding only the app version so they can be
        // compared exactly, and a log that collects its lines in logged for counting.
        return std::make_shared<UsageEvents>(AnalyticsClient(std::move(service), kKey, 5s), Json{{"appVersion", "1.8.2"}},
                                             std::chrono::system_clock::now, [this](const std::string& line) {
                                                 logged.push_back(line);
                                             });
    }

    static IntakeServer* server;
    std::vector<std::string> logged;
};
IntakeServer* UsageEventsTest::server = nullptr;

TEST_F(UsageEventsTest, SendsTheQueueInRequestsOfAtMost25) {
    auto usage = events(server->trusted());
    // 60 events give batches of 25, 25 and 10.
    for (int i = 0; i < 60; ++i) usage->track("screen_view", {{"index", i}});
    usage->uploadNow();

    EXPECT_EQ(server->batchSizes(), (std::vector<std::size_t>{25, 25, 10}));
    EXPECT_EQ(usage->queued(), 0u);
    int expected = 0;
    for (const Json& request : server->requests()) {
        EXPECT_EQ(request["path"], "/api/v0/events");
        EXPECT_EQ(request["appKey"], kKey);
        EXPECT_EQ(request["contentType"], "application/json");
        for (const Json& event : request["body"]) {
            EXPECT_EQ(event["eventName"], "screen_view");
            EXPECT_EQ(event["props"], (Json{{"index", expected++}}));
            EXPECT_EQ(event["systemProps"], (Json{{"appVersion", "1.8.2"}}));
            EXPECT_TRUE(event["sessionId"].is_string() && !event["sessionId"].get<std::string>().empty());
            // Only the timestamp's length is checked, as its value depends on the clock.
            EXPECT_EQ(event["timestamp"].get<std::string>().size(), std::string("2026-12-16T10:20:09.123Z").size());
        }
    }
    EXPECT_EQ(expected, 60);
}

TEST_F(UsageEventsTest, ServerErrorsKeepEventsAndOtherFailuresDropThem) {
    auto usage = events(server->trusted());
    usage->track("app_started", Json::object());
    usage->track("screen_view", {{"name", "home"}});
    // A 503 is a server error, so both events go back to the queue.
    server->answerWith(503);
    usage->uploadNow();
    EXPECT_EQ(usage->queued(), 2u);

    // Kept events go out first, ahead of newer ones.
    usage->track("encounter_saved", Json::object());
    server->answerWith(200);
    usage->uploadNow();
    // The first request is the failed one; the second carries the two kept events first, then the
    // new one.
    ASSERT_EQ(server->batchSizes(), (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(server->requests()[1]["body"][0]["eventName"], "app_started");
    EXPECT_EQ(server->requests()[1]["body"][2]["eventName"], "encounter_saved");

    usage->track("patient_registered", Json::object());
    // A 400 drops the event, so the next upload has nothing to send.
    server->answerWith(400);
    usage->uploadNow();
    EXPECT_EQ(usage->queued(), 0u);
    server->answerWith(200);
    usage->uploadNow();
    EXPECT_EQ(server->requests().size(), 3u);
    // Each failed answer logs one line: one for the 503 and one for the 400.
    EXPECT_EQ(logged.size(), 2u);
}

TEST_F(UsageEventsTest, EventsStayQueuedWhileTheServiceCannotBeReached) {
    // A refused connection and a failed certificate check both count as not reaching the service.
    for (ServiceAddress service : {unreachable(), server->untrusted()}) {
        auto usage = events(service);
        for (int i = 0; i < 30; ++i) usage->track("screen_view", {{"index", i}});
        usage->uploadNow();
        // Both batches went back, the second untried, so all 30 stay queued.
        EXPECT_EQ(usage->queued(), 30u) << service.baseUrl;
    }
    // The untrusted certificate stopped the request before anything was sent.
    EXPECT_TRUE(server->requests().empty());
    // One attempt per upload: once the service is out of reach, the second request of the
    // upload is not tried (offline, each would wait for its own timeout at exit).
    EXPECT_EQ(logged.size(), 2u);
}

TEST_F(UsageEventsTest, WhileOfflineTheQueueKeepsTheNewestEventsAndLogsTheDropOnce) {
    auto usage = events(unreachable());
    auto drops = [&] {
        return std::count_if(logged.begin(), logged.end(), [](const std::string& line) {
            return line.find("the oldest are dropped") != std::string::npos;
        });
    };
    // 1,050 events overflow the queue by 50 before the upload, logging the drop once; the failed
    // upload puts the 1,000 back, and ten more drop ten more without a second line.
    for (std::size_t i = 0; i < kMaxQueuedEvents + 50; ++i) usage->track("screen_view", Json::object());
    usage->uploadNow();
    for (int i = 0; i < 10; ++i) usage->track("screen_view", Json::object());
    EXPECT_EQ(usage->queued(), kMaxQueuedEvents);
    EXPECT_EQ(drops(), 1) << "one line for the whole outage, not one per event";
}

TEST_F(UsageEventsTest, GroupUploadsOnItsLoopAndAtExit) {
    testing::GroupTestEnvironment env;
    // A 100 ms interval makes the loop send soon; the test intake overrides the key's region.
    CommandGroup group = makeAptabaseGroup(AnalyticsSettings{kKey, server->trusted(), 100ms});
    ASSERT_TRUE(group.setup(env.environment));
    auto track = [&](ipc::Json args) { return testing::invoke(group, {"track_event", std::move(args)}); };
    auto answer = track({{"name", "app_started"}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<ipc::Json>(*answer), nullptr);
    // Waits up to 60 s for the loop's first request.
    for (int i = 0; i < 1200 && server->requests().empty(); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(server->batchSizes(), std::vector<std::size_t>{1});
    const Json event = server->requests()[0]["body"][0];
    EXPECT_EQ(event["props"], Json::object());
    EXPECT_EQ(event["systemProps"]["appVersion"], "1.8.2");
    // engineName comes from the build's web engine setting, not from the test.
    EXPECT_EQ(event["systemProps"]["engineName"], "WebKitGTK");

    // No request is sent in between: the exit itself delivers the last event.
    CommandGroup slow = makeAptabaseGroup(AnalyticsSettings{kKey, server->trusted(), 1h});
    ASSERT_TRUE(slow.setup(env.environment));
    ASSERT_TRUE(testing::invoke(slow, {"track_event", ipc::Json{{"name", "update_started"}, {"props", {{"major", 1}}}}}));
    // With a one-hour interval the loop has not sent, so the request seen after exit comes from
    // the exit's own upload.
    EXPECT_EQ(server->requests().size(), 1u);
    slow.exit();
    ASSERT_EQ(server->requests().size(), 2u);
    EXPECT_EQ(server->requests()[1]["body"][0]["props"], (Json{{"major", 1}}));

    // The server logs a request before it answers: the loop's upload may still be waiting for
    // its answer here. Its exit ends that upload and sends its events again, so the exit sends
    // at most the event already seen, and nothing else.
    group.exit();
    // Any request after the second must be a resend of app_started from the cancelled loop upload.
    const auto requests = server->requests();
    for (std::size_t i = 2; i < requests.size(); ++i) {
        ASSERT_EQ(requests[i]["body"].size(), 1u) << "request " << i;
        EXPECT_EQ(requests[i]["body"][0]["eventName"], "app_started") << "request " << i;
    }

    // An exit that cannot reach the service still ends.
    CommandGroup offline = makeAptabaseGroup(AnalyticsSettings{kKey, unreachable(), 1h});
    // Nothing listens at the unreachable address, so the exit's one request fails quickly and exit
    // returns.
    ASSERT_TRUE(offline.setup(env.environment));
    ASSERT_TRUE(testing::invoke(offline, {"track_event", ipc::Json{{"name", "app_started"}}}));
    offline.exit();
}

// 1,000 queued events are 40 requests: the exit does not wait for them all.
TEST_F(UsageEventsTest, TheExitUploadStopsAtTheFirstFailureAndWithinItsTime) {
    // Every request fails with 500, so the exit upload stops after its first batch.
    server->answerWith(500);
    struct Case {
        double serverDelay;
        bool loopUploading;  // an upload of the loop is in flight when the exit begins
    };
    // A 0.2 s delay answers well within kExitUploadTime; a 20 s delay outlasts it, once with and
    // once without a loop upload in flight.
    for (Case c : {Case{0.2, false}, Case{20, false}, Case{20, true}}) {
        SCOPED_TRACE(std::to_string(c.serverDelay) + (c.loopUploading ? " with the loop's upload" : ""));
        server->forget();
        server->answerAfter(c.serverDelay);
        // The runtime outlives the events' timer.
        Runtime runtime(1);
        auto usage = events(server->trusted());
        // A 10 ms interval makes a loop upload start almost at once.
        if (c.loopUploading) usage->startLoop(runtime.executor(), 10ms);
        for (std::size_t i = 0; i < kMaxQueuedEvents; ++i) usage->track("screen_view", {{"index", i}});
        // Waits up to 2 s for the loop's first request to reach the server, so stop begins while
        // it is in flight.
        if (c.loopUploading)
            for (int i = 0; i < 200 && server->requests().empty(); ++i) std::this_thread::sleep_for(10ms);

        const auto started = std::chrono::steady_clock::now();
        usage->stop();
        const auto took = std::chrono::steady_clock::now() - started;
        // Far from kExitUploadTime, so that only waiting for the server (20 s for one answer,
        // 40 requests in all) fails it, not a loaded machine.
        EXPECT_LT(took, kExitUploadTime + 12s) << "the exit waited "
                                              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                              << " ms";
        // One request of the exit at most (after the loop's own, when there was one).
        EXPECT_LE(server->requests().size(), c.loopUploading ? 2u : 1u);
        runtime.shutdown();
    }
}

TEST(TrackEvent, RejectsBadArguments) {
    CommandGroup group = makeAptabaseGroup(kKey);
    // A missing name is reported with both the command and the key in the message.
    EXPECT_EQ(testing::invoke(group, {"track_event", ipc::Json::object()}).error(),
              "invalid args `name` for command `track_event`: command track_event missing required key name");
    // An array for props is described as a sequence and rejected, since props must be a map.
    EXPECT_EQ(testing::invoke(group, {"track_event", ipc::Json{{"name", "x"}, {"props", {1, 2}}}}).error(),
              "invalid args `props` for command `track_event`: invalid type: sequence, expected a map");
}

TEST(EventQueue, RenewsTheSessionAfterFourHoursWithoutEvents) {
    // A fixed start time, a clock the test advances, and numbered session ids make the session
    // checks exact.
    auto now = std::chrono::system_clock::time_point(std::chrono::milliseconds(1'797'416'409'123));
    int sessions = 0;
    EventQueue queue(Json::object(), [&] { return now; }, [&] { return "s" + std::to_string(++sessions); });
    queue.add("a", Json::object());
    now += 3h;
    queue.add("b", Json::object());
    now += 3h;  // six hours after the first, three after the last
    queue.add("c", Json::object());
    now += 4h;
    // Of the gaps 3 h, 3 h and 4 h only the last reaches kSessionTimeout, so only d starts s2.
    queue.add("d", Json::object());
    std::vector<std::string> ids;
    for (const QueuedEvent& e : queue.takeAll()) ids.push_back(e.sessionId);
    EXPECT_EQ(ids, (std::vector<std::string>{"s1", "s1", "s1", "s2"}));
    // The same fixed time formats as UTC with its milliseconds.
    EXPECT_EQ(isoTimestamp(std::chrono::system_clock::time_point(std::chrono::milliseconds(1'797'416'409'123))),
              "2026-12-16T10:20:09.123Z");
}

TEST(EventQueue, KeepsTheNewestEventsUpToItsCapacity) {
    // A capacity of 3 makes overflow easy to reach.
    EventQueue queue(Json::object(), std::chrono::system_clock::now, {}, 3);
    auto names = [](const std::vector<QueuedEvent>& events) {
        std::string joined;
        for (const QueuedEvent& e : events) joined += e.eventName;
        return joined;
    };
    for (const char* name : {"a", "b", "c"}) EXPECT_EQ(queue.add(name, Json::object()), 0u);
    // The fourth event drops the oldest, a.
    EXPECT_EQ(queue.add("d", Json::object()), 1u);
    std::vector<QueuedEvent> taken = queue.takeAll();
    EXPECT_EQ(names(taken), "bcd");
    // Events that come back from a failed upload are older than those queued meanwhile.
    queue.add("e", Json::object());
    // Putting b, c and d back ahead of e makes four events, so b, the oldest, is dropped.
    EXPECT_EQ(queue.putBack(std::move(taken)), 1u);
    EXPECT_EQ(names(queue.takeAll()), "cde");
}

TEST(ServiceForKey, TakesTheRegionFromTheKeyPrefix) {
    // The EU prefix gives the EU host with no extra CA; an unknown region gives no service at all.
    EXPECT_EQ(serviceForKey("A-EU-5820463917")->baseUrl, "https://eu.aptabase.com");
    EXPECT_FALSE(serviceForKey("A-EU-5820463917")->extraTrustedCa);
    EXPECT_FALSE(serviceForKey("A-XX-5820463917"));
}

}  // namespace
}  // namespace sanelo::groups::aptabase
