// The updater group against the loopback update server (testing/update_server.py): the
// endpoint's answers, the download's events and limits, the hand-over to the platform's
// installer service, and the exit hook.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <future>
#include <thread>

#include "group_harness.hpp"
#include "groups/updater/updater_group.hpp"
#include "ipc/resources.hpp"
#include "update_server.hpp"

namespace sanelo::groups::updater {
namespace {

using ipc::Json;
using testing::UpdateServer;
using namespace std::chrono_literals;

// Records what it was asked to install and refuses it the way this platform does.
// Thread contract: thread-safe.
class RecordingInstaller final : public platform::UpdateInstaller {
public:
    // Each call is recorded and always refused with "refused <kind name>", so a download that
    // reached the hand-over shows up as that error (for example "refused msi") rather than as a
    // success. The kept copy has its download emptied; the tests compare only its kind, zip entry,
    // product name, version and install mode.
    std::expected<void, std::string> install(const platform::UpdateInstall& update) override {
        std::lock_guard lock(mutex_);
        installs_.push_back(update);
        installs_.back().download = {};
        return std::unexpected("refused " + std::string(platform::installerKindName(update.kind)));
    }
    std::vector<platform::UpdateInstall> installs() const {
        std::lock_guard lock(mutex_);
        return installs_;
    }

private:
    // Mutable so that the const installs() can lock it. The download thread appends while the test
    // thread reads.
    mutable std::mutex mutex_;
    std::vector<platform::UpdateInstall> installs_;
};

// Thread contract: thread-safe.
class RecordingChannel final : public ipc::Channel {
public:
    // The download's Started, Progress and Finished events arrive here in the order they were
    // sent. They may come from another thread than the test's.
    void send(Json message) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(message));
    }
    // Raw bytes are dropped: the updater's events are JSON messages, and the tests read nothing
    // else.
    void sendRaw(ipc::Bytes) override {}
    std::vector<Json> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Json> messages_;
};

// One loopback server serves the whole suite. Each test gets a fresh installer, resource table and
// channel, because these members are built with every fixture instance.
class UpdaterGroupTest : public ::testing::Test {
protected:
    // The server is created once per suite rather than per test. SetUp checks ready() before any
    // test uses it.
    static void SetUpTestSuite() { server = new UpdateServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server->ready()) << "the loopback update server did not start";
        server->forget();
        // "Sanelo" and "passive" are the product name and install mode that the download test
        // expects on every recorded install.
        env.context.package.name = "Sanelo";
        env.context.config.groupSettings.updater.windows.installMode = "passive";
        site.resources = resources;
        // The channel id is ignored. The lambda reads the channel member when it is called, not
        // when it is made, so a test that swaps in a new RecordingChannel gets that channel's
        // events.
        site.openChannel = [this](std::uint32_t) -> std::shared_ptr<ipc::Channel> { return channel; };
    }

    // A set-up group whose endpoint is the server's `path`.
    CommandGroup group(const std::string& path, UpdaterSettings settings = {}) {
        settings.installer = installer;
        settings.endpoints = std::vector<std::string>{path.starts_with("/") ? server->url(path) : path};
        settings.extraTrustedCa = server->ca();
        settings.pubkey = server->pubkey();
        CommandGroup made = makeUpdaterGroup(std::move(settings));
        // EXPECT rather than ASSERT: a failed setup is reported, but the group is still returned
        // and the test goes on.
        EXPECT_TRUE(made.setup(env.environment));
        return made;
    }
    ipc::Outcome check(const CommandGroup& updater, Json args = Json::object()) {
        return testing::invoke(updater, {"check", std::move(args), {}, {}, site});
    }
    ipc::Outcome download(const CommandGroup& updater, std::uint32_t rid) {
        // The event target "__CHANNEL__:7" is resolved through site.openChannel, which always
        // yields the fixture's channel.
        return testing::invoke(updater, {"download_and_install", Json{{"rid", rid}, {"onEvent", "__CHANNEL__:7"}}, {}, {}, site});
    }
    // Checks `path` and downloads what it offers.
    ipc::Outcome checkAndDownload(const std::string& path, UpdaterSettings settings = {}) {
        CommandGroup updater = group(path, std::move(settings));
        auto found = check(updater);
        // An error from the check is returned as is, so a case can expect a check error through
        // checkAndDownload too.
        if (!found) return found;
        return download(updater, std::get<Json>(*found)["rid"].get<std::uint32_t>());
    }
    std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        for (const Json& message : channel->messages()) names.push_back(message["event"]);
        return names;
    }
    std::uint64_t progressBytes() const {
        std::uint64_t total = 0;
        // The sum of every Progress chunkLength. Tests compare it with Started's contentLength and
        // with the known body size.
        for (const Json& message : channel->messages())
            if (message["event"] == "Progress") total += message["data"]["chunkLength"].get<std::uint64_t>();
        return total;
    }

    static UpdateServer* server;
    testing::GroupTestEnvironment env;
    std::shared_ptr<RecordingInstaller> installer = std::make_shared<RecordingInstaller>();
    std::shared_ptr<ipc::WebViewResources> resources = std::make_shared<ipc::WebViewResources>();
    std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
    ipc::CallSite site;
};
UpdateServer* UpdaterGroupTest::server = nullptr;

// A success is turned into "answered <json>", so comparing with an expected error fails and shows
// what came back instead.
std::string errorOf(const ipc::Outcome& outcome) { return outcome ? "answered " + std::get<Json>(*outcome).dump() : outcome.error(); }

TEST_F(UpdaterGroupTest, CheckAnswersNullOrTheErrorAndNeverAnUnsafeRelease) {
    struct Case {
        std::string path;
        std::optional<std::string> error;  // nullopt: answers null
    };
    const std::vector<Case> cases = {
        {"/status/204", {}},
        {"/manifest?version=1.8.2", {}},
        {"/manifest?version=1.8.2-rc.1", {}},
        {"/status/404", "Could not fetch a valid release JSON from the remote"},
        {"/manifest?platform=windows-x86_64",
         "None of the fallback platforms `linux-x86_64` were found in the response `platforms` object"},
        {"/manifest?platform=none&sig=missing", "the `signature` field was not set on the updater response"},
        {"/manifest?pub_date=2026-02-30T10:00:00Z", "invalid value for `pub_date`: the day is out of range"},
        {"/hostile/not-json", "the update manifest is not valid JSON"},
        {"/hostile/wrong-types", "invalid type for `version`: integer `2`, expected a string"},
        {"/hostile/big", "the update manifest is larger than 1 MiB"},
        {"/hostile/http-url", "the update's download address must use https: http://"},
        {"/hostile/file-url", "the update's download address must use https: file:///etc/passwd"},
        {"http://127.0.0.1:9/latest.json", "The configured updater endpoint must use a secure protocol like `https`."},
        {"/redirect?to=http://127.0.0.1:9/latest.json", "Protocol \"http\" not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto answer = check(group(c.path));
        if (!c.error) {
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_TRUE(std::get<Json>(*answer).is_null());
        } else {
            // starts_with, because several of these messages may carry more text after the part
            // that is checked.
            EXPECT_TRUE(errorOf(answer).starts_with(*c.error)) << errorOf(answer);
        }
    }
    // None of these answers offers a release, so nothing may reach the installer.
    EXPECT_TRUE(installer->installs().empty());
}

TEST_F(UpdaterGroupTest, AConnectionNeverOpenedFailsAtTheConnectLimit) {
    // A socket that listens but never accepts: TCP connects, TLS never answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the kernel choose a free port, and getsockname reads the chosen one back. The
    // kernel completes TCP handshakes on the listen backlog without accept(), so the TLS handshake
    // never gets a reply.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    UpdaterSettings settings;
    // The connect limit is cut to 300 ms. The 10 s bound leaves room for a slow machine while
    // still proving the limit ended the attempt.
    settings.limits.connect = 300ms;
    const auto began = std::chrono::steady_clock::now();
    const std::string error =
        errorOf(check(group("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/latest.json", settings)));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
    // Two timeout wordings are accepted, because the error text may phrase the timeout either way.
    EXPECT_TRUE(error.find("timeout") != std::string::npos || error.find("timed out") != std::string::npos) << error;
    ::close(listener);
}

TEST_F(UpdaterGroupTest, CheckAnswersTheReleaseWithItsManifestAndSendsItsHeaders) {
    // The version carries a "v" that the answer strips but rawJson keeps. %2B is an encoded "+",
    // the .500 fraction comes back as .5, and the notes are percent-encoded UTF-8.
    CommandGroup updater = group("/manifest?version=v1.9.0&pub_date=2026-12-01T10:00:00.500%2B01:00&notes=N%C3%ABn%C3%AB");
    auto answer = check(updater, Json{{"headers", Json::array({Json::array({"X-Clinic", "Berisha"})})}});
    ASSERT_TRUE(answer) << answer.error();
    const Json& update = std::get<Json>(*answer);
    EXPECT_GT(update["rid"].get<std::uint32_t>(), 0u);
    EXPECT_EQ(update["currentVersion"], "1.8.2");
    EXPECT_EQ(update["version"], "1.9.0");
    EXPECT_EQ(update["date"], "2026-12-01T10:00:00.5+01:00");
    EXPECT_EQ(update["body"], "Nënë");
    EXPECT_EQ(update["rawJson"]["version"], "v1.9.0");
    EXPECT_TRUE(update["rawJson"]["platforms"].contains("linux-x86_64"));
    // The release is stored in the call site's resource table under the answered rid, which
    // download_and_install later looks up.
    EXPECT_TRUE(resources->get(update["rid"]));

    // The caller's Accept replaces the default one.
    ASSERT_TRUE(check(updater, Json{{"headers", Json::array({Json::array({"Accept", "text/plain"})})}}));
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["headers"]["Accept"], "application/json");
    EXPECT_EQ(requests[0]["headers"]["X-Clinic"], "Berisha");
    // The User-Agent carries the current version.
    EXPECT_EQ(requests[0]["headers"]["User-Agent"], "sanelo-updater/1.8.2");
    EXPECT_EQ(requests[1]["headers"]["Accept"], "text/plain");

    // Mistyped headers, or one that would smuggle another header in, are the bridge's argument error.
    for (const Json& headers : {Json("Accept"), Json{{"Accept", "text/plain"}},
                                Json::array({Json::array({"X-A", "1\r\nX-B: 2"})})})
        EXPECT_TRUE(errorOf(check(updater, Json{{"headers", headers}})).starts_with("invalid args `headers` for command `check`"))
            << headers.dump();
    EXPECT_EQ(server->requests().size(), 2u);
}

TEST_F(UpdaterGroupTest, CheckFillsTheEndpointsPlaceholders) {
    // The braces around arch are percent-encoded, yet they are filled like the plain placeholders.
    ASSERT_TRUE(check(group("/status/204?v={{current_version}}&t={{target}}&a=%7B%7Barch%7D%7D")));
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], "/status/204?v=1.8.2&t=linux&a=x86_64");
}

TEST_F(UpdaterGroupTest, DownloadReportsItsPiecesThenHandsTheVerifiedInstallerOver) {
    struct Case {
        std::string query;
        platform::InstallerKind kind;
        std::optional<std::string> entry;
    };
    const std::vector<Case> cases = {
        {"kind=msi&size=300000&chunk=65536", platform::InstallerKind::Msi, {}},
        {"kind=exe&sig=legacy", platform::InstallerKind::Nsis, {}},
        {"kind=zip-exe", platform::InstallerKind::Nsis, "Sanelo_1.9.0_x64-setup.exe"},
        {"kind=zip-msi&platform=none", platform::InstallerKind::Msi, "Sanelo_1.9.0_x64_en-US.msi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // A fresh channel per case, so that each case's event list starts empty.
        channel = std::make_shared<RecordingChannel>();
        const std::size_t before = installer->installs().size();
        auto answer = checkAndDownload("/manifest?version=2.0.0&" + c.query);
        EXPECT_EQ(errorOf(answer), "refused " + std::string(platform::installerKindName(c.kind)));
        ASSERT_EQ(installer->installs().size(), before + 1);
        const platform::UpdateInstall update = installer->installs().back();
        EXPECT_EQ(update.kind, c.kind);
        EXPECT_EQ(update.zipEntry, c.entry);
        EXPECT_EQ(update.productName, "Sanelo");
        EXPECT_EQ(update.version, "2.0.0");
        EXPECT_EQ(update.installMode, "passive");

        auto messages = channel->messages();
        ASSERT_GE(messages.size(), 3u);
        // Started's contentLength must equal what Progress reported in total. With size=300000
        // both are 300000, whatever the chunking.
        EXPECT_EQ(messages.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", progressBytes()}}}}));
        EXPECT_EQ(messages.back(), (Json{{"event", "Finished"}}));
        // Every message between the first and the last must be Progress.
        for (std::size_t i = 1; i + 1 < messages.size(); ++i) EXPECT_EQ(messages[i]["event"], "Progress");
    }
}

TEST_F(UpdaterGroupTest, DownloadWithoutLengthOrBody) {
    auto answer = checkAndDownload("/manifest?version=2.0.0&no_length=1&size=100000");
    EXPECT_EQ(errorOf(answer), "refused msi");
    // Without a Content-Length, Started carries null, yet Progress still totals the full 100000
    // bytes.
    EXPECT_EQ(channel->messages().front(), (Json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
    EXPECT_EQ(progressBytes(), 100000u);

    channel = std::make_shared<RecordingChannel>();
    EXPECT_EQ(errorOf(checkAndDownload("/manifest?version=2.0.0&kind=empty&size=0")), "invalid updater binary format");
    // An empty body sends neither Started nor Progress, only Finished, and then fails the format
    // check.
    EXPECT_EQ(eventNames(), std::vector<std::string>{"Finished"});
}

TEST_F(UpdaterGroupTest, AFailedDownloadHandsNothingOverAndCanBeTriedAgain) {
    UpdaterSettings smallCap;
    // A 64 KiB cap: a 100000-byte body without a length is stopped while it is read.
    smallCap.maxDownloadBytes = 64 * 1024;
    UpdaterSettings shortSilence;
    // A 1 s silence limit: the server's pause after 20000 bytes trips it well before any longer
    // default.
    shortSilence.limits.silence = 1s;
    struct Case {
        std::string query;
        UpdaterSettings settings;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"status=404", {}, "Download request failed with status: 404 Not Found"},
        {"announce=536870913", {}, "the update is larger than 512 MiB; nothing was kept"},
        {"no_length=1&size=100000", smallCap, "the update is larger than 64 KiB; nothing was kept"},
        {"sig=wrong-bytes", {}, "The signature verification failed"},
        {"sig=other-key", {}, "The signature was created with a different key than the one provided"},
        {"sig=not-base64", {}, "the signature \"this is not base64!\" could not be decoded: it is not valid Base64"},
        {"kind=random", {}, "invalid updater binary format"},
        {"kind=zip-none", {}, "binary for the current target not found in the archive"},
        {"redirect=http", {}, "Protocol \"http\" not supported"},
        {"stall_after=20000", shortSilence, "Operation too slow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::string error = errorOf(checkAndDownload("/manifest?version=2.0.0&" + c.query, c.settings));
        EXPECT_TRUE(error.starts_with(c.error)) << error;
    }
    EXPECT_TRUE(installer->installs().empty());

    // The release stays with the page: a second attempt downloads it again.
    CommandGroup updater = group("/manifest?version=2.0.0");
    const auto rid = std::get<Json>(*check(updater))["rid"].get<std::uint32_t>();
    EXPECT_EQ(errorOf(download(updater, rid)), "refused msi");
    EXPECT_EQ(errorOf(download(updater, rid)), "refused msi");
    EXPECT_EQ(installer->installs().size(), 2u);
    EXPECT_EQ(errorOf(download(updater, rid + 100)), "resource id " + std::to_string(rid + 100) + " is invalid");
}

TEST_F(UpdaterGroupTest, ATrickledManifestOrInstallerEndsInAnErrorAtItsDeadline) {
    // The limits shortened from 30 seconds to 2; the server sends 4 bytes a second, steadily
    // enough that the silence limit never ends the transfer.
    UpdaterSettings quick;
    quick.checkDeadline = 2s;
    // At 4 bytes a second the server sends 8 bytes per 2 s window, short of the 64 required. The
    // manifest trickle instead runs into checkDeadline.
    quick.downloadMinimumRate = {64, 2s};
    // The bounds below are far from the 2 s limits, so that a loaded machine does not fail them,
    // and short of the 30 s silence limit and of the trickle's own end.
    auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf(check(group("/manifest?version=2.0.0&manifest_trickle=4", quick))),
              "the update server did not send its whole answer within 2 seconds");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);

    began = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf(checkAndDownload("/manifest?version=2.0.0&trickle=4", quick)),
              "the transfer from the update server was too slow: less than 64 bytes arrived in 2 seconds");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
    // Started was already sent before the rate check ended the transfer.
    EXPECT_EQ(eventNames().front(), "Started");
    EXPECT_TRUE(installer->installs().empty());

    // A download that keeps the rate may take longer than a check may: about 3 s here.
    channel = std::make_shared<RecordingChannel>();
    // 65536 bytes in 4096-byte chunks every 200 ms is 16 chunks, about 3.2 s. That is over the 2 s
    // check deadline, but far above 64 bytes per 2 s, so the download completes.
    EXPECT_EQ(errorOf(checkAndDownload("/manifest?version=2.0.0&size=65536&chunk=4096&delay_ms=200", quick)),
              "refused msi");
    EXPECT_EQ(progressBytes(), 65536u);
}

TEST_F(UpdaterGroupTest, TheExitHookEndsARunningDownloadAtOnce) {
    // The server stops sending after 20000 bytes, leaving the download stalled until something
    // ends it.
    CommandGroup updater = group("/manifest?version=2.0.0&stall_after=20000");
    const auto rid = std::get<Json>(*check(updater))["rid"].get<std::uint32_t>();
    // The future from std::async blocks in its destructor. The captured references to updater and
    // rid therefore stay valid even if an assertion below returns early.
    auto answer = std::async(std::launch::async, [&] { return download(updater, rid); });
    // This waits up to 6000 × 10 ms = 60 s for the first event, so that exit() is only called once
    // the download is running.
    for (int i = 0; i < 6000 && channel->messages().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(channel->messages().empty()) << "the download did not start";

    const auto closed = std::chrono::steady_clock::now();
    updater.exit();
    // Short of the 30 s silence limit, which would end the stalled download by itself.
    ASSERT_EQ(answer.wait_for(15s), std::future_status::ready) << "the download outlived the exit hook";
    EXPECT_LT(std::chrono::steady_clock::now() - closed, 15s);
    EXPECT_EQ(errorOf(answer.get()), kTransferAborted);
    // After exit() the group stays closed: a new check fails with the same abort error.
    EXPECT_EQ(errorOf(check(updater)), kTransferAborted);
    EXPECT_TRUE(installer->installs().empty());
}

}  // namespace
}  // namespace sanelo::groups::updater
