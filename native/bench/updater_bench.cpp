// A 100 MB signed installer from the loopback update server: through the updater group
// (progress events on a channel, minisign verification, kind detection) beside plain libcurl
// into memory plus one signature check, measured in the same run. Prints figures; it passes
// or fails nothing.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "group_harness.hpp"
#include "groups/updater/minisign.hpp"
#include "groups/updater/updater_group.hpp"
#include "ipc/resources.hpp"
#include "paired_rounds.hpp"
#include "update_server.hpp"

namespace {

using namespace sanelo;
using ipc::Json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kInstallerBytes = 100'000'000;
constexpr int kRounds = 5;

// Accepts every installer, so the group's answer is its full path's end.
// Thread contract: stateless.
class AcceptingInstaller final : public platform::UpdateInstaller {
public:
    std::expected<void, std::string> install(const platform::UpdateInstall&) override { return {}; }
};

// Counts the messages and writes each out as the bridge would for the page.
// Thread contract: one sender at a time.
class CountingChannel final : public ipc::Channel {
public:
    void send(Json message) override {
        ++messages;
        if (message["event"] == "Progress") ++progress;
        written += message.dump().size();
    }
    void sendRaw(ipc::Bytes) override {}
    std::size_t messages = 0, progress = 0, written = 0;
};

size_t intoMemory(char* data, size_t size, size_t count, void* user) {
    auto& body = *static_cast<std::vector<std::uint8_t>*>(user);
    body.insert(body.end(), data, data + size * count);
    return size * count;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
    testing::UpdateServer server;
    if (!server.ready()) {
        std::fprintf(stderr, "the loopback update server did not start\n");
        return 1;
    }
    const std::string manifestPath = "/manifest?version=2.0.0&kind=msi&size=" + std::to_string(kInstallerBytes);

    testing::GroupTestEnvironment env;
    env.context.package.name = "Sanelo";
    groups::updater::UpdaterSettings settings;
    settings.installer = std::make_shared<AcceptingInstaller>();
    settings.endpoints = std::vector<std::string>{server.url(manifestPath)};
    settings.extraTrustedCa = server.ca();
    settings.pubkey = server.pubkey();
    CommandGroup updater = groups::updater::makeUpdaterGroup(settings);
    if (!updater.setup(env.environment)) return 1;

    ipc::CallSite site;
    site.resources = std::make_shared<ipc::WebViewResources>();
    auto checked = testing::invoke(updater, {"check", Json::object(), {}, {}, site});
    if (!checked) {
        std::fprintf(stderr, "check failed: %s\n", checked.error().c_str());
        return 1;
    }
    const Json& update = std::get<Json>(*checked);
    const std::string url = update["rawJson"]["platforms"]["linux-x86_64"]["url"];
    const std::string signature = update["rawJson"]["platforms"]["linux-x86_64"]["signature"];

    std::vector<double> plainTimes, groupTimes;
    std::size_t progressMessages = 0, messageBytes = 0;
    // Plain: libcurl into memory sized for the installer, then one signature check.
    auto runPlain = [&]() -> bool {
        auto begin = Clock::now();
        std::vector<std::uint8_t> body;
        body.reserve(kInstallerBytes);
        const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
        const std::string ca = server.ca().string();
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy.get(), CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, intoMemory);
        curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
        const CURLcode fetched = curl_easy_perform(easy.get());
        auto verified = groups::updater::verifyMinisign(body, signature, server.pubkey());
        plainTimes.push_back(seconds(Clock::now() - begin));
        if (fetched != CURLE_OK || body.size() != kInstallerBytes || !verified) {
            std::fprintf(stderr, "the plain download failed\n");
            return false;
        }
        return true;
    };
    // Through the group: events, limits, verification and kind detection.
    auto runGroup = [&]() -> bool {
        auto channel = std::make_shared<CountingChannel>();
        site.openChannel = [channel](std::uint32_t) -> std::shared_ptr<ipc::Channel> { return channel; };
        auto begin = Clock::now();
        auto installed = testing::invoke(
            updater, {"download_and_install", Json{{"rid", update["rid"]}, {"onEvent", "__CHANNEL__:1"}}, {}, {}, site});
        groupTimes.push_back(seconds(Clock::now() - begin));
        if (!installed) {
            std::fprintf(stderr, "the group's download failed: %s\n", installed.error().c_str());
            return false;
        }
        progressMessages = channel->progress;
        messageBytes = channel->written;
        return true;
    };
    for (int round = 0; round < kRounds; ++round) {
        // The order turns each round, so that neither side always meets the other's leftovers.
        const bool done = round % 2 ? runGroup() && runPlain() : runPlain() && runGroup();
        if (!done) return 1;
    }

    const double plain = bench::median(plainTimes), group = bench::median(groupTimes);
    std::printf("100 MB signed installer from loopback HTTPS, median of %d rounds, the two taking turns\n", kRounds);
    std::printf("  plain libcurl + one check (baseline): %.3f s, %.0f MB/s\n", plain, kInstallerBytes / plain / 1e6);
    std::printf("  updater group download_and_install:  %.3f s, %.0f MB/s, %zu Progress messages (%zu bytes of JSON)\n",
                group, kInstallerBytes / group / 1e6, progressMessages, messageBytes);
    bench::printRatio("  group against the baseline, median of the rounds' ratios (goal: within 1.2x): ",
                      bench::pairedRatio(groupTimes, plainTimes));
    return 0;
}
