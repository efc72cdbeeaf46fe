#include "lib/run.hpp"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "assets/asset_table.hpp"
#include "config/app_context.hpp"
#include "config/build_settings.hpp"
#include "groups/aptabase/aptabase_group.hpp"
#include "groups/fs/fs_group.hpp"
#include "groups/opener/opener_group.hpp"
#include "groups/process/process_group.hpp"
#include "groups/sql/sql_group.hpp"
#include "groups/updater/updater_group.hpp"
#include "ipc/bridge.hpp"
#include "lib/app_commands.hpp"
#include "lib/builtin_groups.hpp"
#include "lib/exit_sequence.hpp"
#include "lib/startup_thread.hpp"
#include "platform/platform_layer.hpp"
#include "platform/update_installer.hpp"

namespace sanelo {
namespace {

constexpr std::size_t kStartupThreadStack = 8 * 1024 * 1024;

// Ends the process with one report on standard error; the status tells a start-up failure.
[[noreturn]] void fatal(const std::string& report) {
    std::fprintf(stderr, "sanelo: %s\n", report.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

groups::aptabase::AnalyticsSettings analyticsSettings() {
    groups::aptabase::AnalyticsSettings settings;
    settings.appKey = config::build::kAnalyticsKey;
    // Test builds never send usage events to the real service: their intake is a loopback
    // port nobody listens on, so uploads fail and the events stay queued.
    if constexpr (config::build::kTestSeams) settings.service = groups::aptabase::ServiceAddress{"https://127.0.0.1:9", {}};
    return settings;
}

groups::updater::UpdaterSettings updaterSettings() {
    groups::updater::UpdaterSettings settings;
    settings.installer = platform::makeUpdateInstaller();
    if constexpr (config::build::kTestSeams) {
        // Test builds never ask the real update server: the endpoint is a loopback port nobody
        // listens on unless a test names its own server, its CA and its signing key.
        auto variable = [](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            if (value && *value) return std::string(value);
            return std::nullopt;
        };
        settings.endpoints = std::vector<std::string>{
            variable("SANELO_TEST_UPDATE_ENDPOINT").value_or("https://127.0.0.1:9/latest.json")};
        if (auto ca = variable("SANELO_TEST_UPDATE_CA")) settings.extraTrustedCa = *ca;
        settings.pubkey = variable("SANELO_TEST_UPDATE_PUBKEY");
        if (auto silence = variable("SANELO_TEST_UPDATE_SILENCE_SECONDS"))
            settings.limits.silence = std::chrono::seconds(std::max(1, std::atoi(silence->c_str())));
        // The check's deadline and the download's window of its minimum rate, both shortened.
        if (auto deadline = variable("SANELO_TEST_UPDATE_DEADLINE_SECONDS")) {
            const std::chrono::seconds seconds(std::max(1, std::atoi(deadline->c_str())));
            settings.checkDeadline = seconds;
            settings.downloadMinimumRate.window = seconds;
        }
    }
    return settings;
}

}  // namespace

void run() {
    if (sodium_init() < 0) fatal("the operating system's random source is not available");

    // 1-2. The application runtime, current for the whole run.
    std::unique_ptr<Runtime> applicationRuntime;
    try {
        applicationRuntime = std::make_unique<Runtime>(defaultWorkerCount());
    } catch (const std::exception& e) {
        fatal(std::string("failed to build the application runtime: ") + e.what());
    }
    Runtimes runtimes(std::move(applicationRuntime));
    // The page's first asynchronous commands come while the hub renders; by then the command
    // runtime's workers have started off the main thread.
    runtimes.makeCommandSoon();

    // 3. The builder's per-run invoke key.
    const std::string invokeKey = ipc::makeInvokeKey();

    // 4. The application's command groups, in registration order, and its commands.
    std::vector<CommandGroup> groups;
    groups.push_back(groups::fs::makeFsGroup());
    groups.push_back(groups::opener::makeOpenerGroup());
    groups.push_back(groups::sql::makeSqlGroup());
    groups.push_back(groups::updater::makeUpdaterGroup(updaterSettings()));
    groups.push_back(groups::process::makeProcessGroup());
    groups.push_back(groups::aptabase::makeAptabaseGroup(analyticsSettings()));
    const std::size_t applicationGroupCount = groups.size();
    const ipc::CommandTable applicationCommands = appCommands();

    // 5. The application context, built on a thread with a large stack.
    std::optional<config::AppContext> context;
    auto built = runOnStartupThread(kStartupThreadStack, [&] {
        context.emplace(config::buildAppContext(assets::makeEmbeddedAssetTable()));
    });
    if (!built) {
        if (built.error() == StartupThreadFailure::CouldNotCreate) fatal("unable to create thread with 8MiB stack");
        std::fprintf(stderr, "sanelo: the generated application context failed during creation\n");
        std::fflush(stderr);
        std::_Exit(101);
    }

    // 6. The application: event loop, built-in groups, channel service, the groups' set-ups.
    platform::PlatformLayer platformLayer = platform::makePlatformLayer();
    platform::WindowHost& host = *platformLayer.host;
    if (auto loop = host.createEventLoop(); !loop) fatal("error while running application: " + loop.error());

    platform::Services services{host.ui(), *platformLayer.folders, *platformLayer.opener, *platformLayer.processes};
    // Filled once the bridge and the window exist; used by the exit and by a restart at once.
    ExitSteps exitSteps;
    std::shared_ptr<platform::WebView> mainView;
    ExitRequests lifecycle(
        // Posted, so the quit runs on a later turn of the loop, never inside the caller: a command
        // that asks for it (restart) answers the page first, and the web view is not destroyed
        // inside its own request.
        [&host] { host.ui().post([&host] { host.quit(); }); },
        [&] {
            if (exitSteps.releasePage) exitSteps.releasePage();
            startAgain(*platformLayer.processes, exitSteps.log);
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(0);
        });

    ipc::Bridge bridge(ipc::BridgeSetup{invokeKey, &*context, &groups, &applicationCommands, &runtimes, &host.ui(),
                                        host.pageOrigin(), host.ipcBase()});
    GroupEnvironment environment{*context, runtimes, services, lifecycle};
    auto setUp = [&](CommandGroup& group) {
        if (!group.setup) return;
        if (auto ready = group.setup(environment); !ready)
            fatal("error while running application: failed to initialize plugin `" + group.name + "`: " +
                  ready.error());
    };
    // Built-in groups are set up as they are added, before the application's groups.
    for (CommandGroup& builtin : builtinGroups(bridge.resourcesGroup())) {
        setUp(builtin);
        groups.push_back(std::move(builtin));
    }
    for (std::size_t i = 0; i < applicationGroupCount; ++i) setUp(groups[i]);

    // Exit: the groups' hooks in registration order, then the page's resources and windows.
    exitSteps.releasePage = [&] {
        bridge.releaseResources();
        host.hideWindows();
        mainView.reset();
    };
    exitSteps.stopRuntimes = [&] { runtimes.shutdown(); };
    exitSteps.log = [](const std::string& line) { std::fprintf(stderr, "sanelo: %s\n", line.c_str()); };
    exitSteps.ui = &host.ui();
    exitSteps.runPostedUntil = [&host](const std::function<bool()>& done) { host.runPostedUntil(done); };

    // 7. The window `main`, once the loop is running.
    const assets::EmbeddedAssetTable& assetTable = *context->assets;
    const std::string pageOrigin = host.pageOrigin();
    const std::string contentSecurityPolicy = context->config.contentSecurityPolicy.value_or("");
    lifecycle.loopStarting();
    int exitCode = host.runEventLoop([&] {
        for (const config::WindowConfig& window : context->config.windows) {
            if (!window.create) continue;
            platform::WindowSpec spec;
            spec.config = &window;
            spec.icon = context->defaultWindowIcon ? &*context->defaultWindowIcon : nullptr;
            spec.documentStartScripts = bridge.pageScripts();
            for (const CommandGroup& group : groups)
                spec.documentStartScripts.insert(spec.documentStartScripts.end(), group.pageScripts.begin(),
                                                 group.pageScripts.end());
            spec.handlers.assetRequest = [&](platform::HttpRequest request, std::weak_ptr<platform::WebView>,
                                             platform::Reply reply) {
                assets::AssetResponse served =
                    assets::serveAsset(assetTable, request.url, pageOrigin, contentSecurityPolicy);
                reply(platform::HttpResponse{served.status, std::move(served.headers), std::move(served.body)});
            };
            spec.handlers.ipcRequest = [&](platform::HttpRequest request, std::weak_ptr<platform::WebView> source,
                                           platform::Reply reply) {
                bridge.handleIpcRequest(std::move(request), std::move(source), std::move(reply));
            };
            spec.handlers.pageMessage = [&](std::string message, std::string pageUrl,
                                            std::weak_ptr<platform::WebView> source) {
                bridge.handlePageMessage(std::move(message), std::move(pageUrl), std::move(source));
            };
            spec.handlers.pageGone = [&](std::weak_ptr<platform::WebView> source, std::uint64_t page) {
                if (auto view = source.lock()) bridge.pageGone(view->label(), page);
            };
            auto created = host.createWindow(std::move(spec));
            if (!created) fatal("Failed to setup app: " + created.error());
            mainView = *created;
        }
    });

    lifecycle.loopEnded();
    exitCode = runExitSequence(groups, exitSteps, [&] { return lifecycle.decideRestart(); }, exitCode,
                               *platformLayer.processes);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

}  // namespace sanelo
