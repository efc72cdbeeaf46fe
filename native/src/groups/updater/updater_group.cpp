/*
 * Builds the "updater" command group, whose two commands share one UpdaterState. The group's
 * set-up fills that state from configuration and package data before any page can call. `check`
 * tries the configured HTTPS endpoints in order, parses the first acceptable manifest, and picks
 * this platform's installer. It stores that installer as a FoundRelease resource and returns the
 * resource id, so `download_and_install` must follow a successful `check` from the same web view.
 * The download streams the installer into memory with progress events on the page's channel,
 * verifies its minisign signature, detects its kind and hands it to the platform installer
 * service. Every transfer registers an abort signal in RunningTransfers, so the exit hook can cut
 * running transfers short.
 */
#include "groups/updater/updater_group.hpp"

#include <cstdio>
#include <mutex>
#include <set>

#include "groups/updater/installer_package.hpp"
#include "groups/updater/manifest.hpp"
#include "groups/updater/minisign.hpp"

namespace sanelo::groups::updater {
namespace {

using ipc::Json;

#if defined(__linux__)
// Operating-system part of the "{{target}}" placeholder and of the platform key.
constexpr const char* kTargetOs = "linux";
#elif defined(_WIN32)
constexpr const char* kTargetOs = "windows";
#elif defined(__APPLE__)
constexpr const char* kTargetOs = "darwin";
#endif
#if defined(__x86_64__) || defined(_M_X64)
// Architecture part of the "{{arch}}" placeholder and of the platform key.
constexpr const char* kTargetArch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr const char* kTargetArch = "aarch64";
#endif

// A release found by `check`, held for the page under its resource id.
struct FoundRelease final : ipc::Resource {
    // The release version as text, reported back to the page and passed on to the installer.
    std::string version;
    // URL and Base64 signature of the chosen installer.
    InstallerSource installer;
};

// The transfers that are running, so that the exit hook can end them.
// Thread contract: thread-safe; the mutex guards the set and the closing flag.
class RunningTransfers {
public:
    // Nullptr once the program is closing: no transfer starts any more.
    std::shared_ptr<AbortSignal> start() {
        // Registration and the closing check share the lock, so a transfer cannot start
        // unregistered after abortAll has run.
        std::lock_guard lock(mutex_);
        if (closing_) return nullptr;
        auto signal = std::make_shared<AbortSignal>();
        // Callers must pair each successful start with finish once the transfer ends, or the set
        // keeps the signal.
        running_.insert(signal);
        return signal;
    }
    void finish(const std::shared_ptr<AbortSignal>& signal) {
        std::lock_guard lock(mutex_);
        running_.erase(signal);
    }
    void abortAll() {
        std::lock_guard lock(mutex_);
        // The flag is set under the same lock before aborting, so later starts get nullptr instead
        // of a signal nobody will abort.
        closing_ = true;
        for (const auto& signal : running_) signal->abort();
    }

private:
    std::mutex mutex_;
    bool closing_ = false;
    std::set<std::shared_ptr<AbortSignal>> running_;
};

// Everything the commands read, fixed by the set-up before any page can call.
// Thread contract: immutable after set-up, except `transfers`, which is thread-safe.
struct UpdaterState {
    // Injected settings; their endpoints and key, when set, override the configuration's.
    UpdaterSettings settings;
    std::vector<std::string> endpoints;
    // Base64 of the minisign public-key file, passed as is to verifyMinisign.
    std::string pubkey;
    std::string installMode;
    std::string productName;
    // The running version, compared against manifests and filled into "{{current_version}}".
    config::SemVer running;
    std::string userAgent;
    // The program's own command-line arguments, handed to the installer for the relaunch.
    std::vector<std::string> ownArguments;
    RunningTransfers transfers;
};

// The arguments both commands take for their request.
struct RequestArgs {
    HeaderPairs headers;
    // Absent when the page gave no timeout.
    std::optional<std::chrono::milliseconds> timeout;
};

struct CheckArgs {
    RequestArgs request;
    std::optional<std::string> proxy;
    std::optional<std::string> target;
    // Off unless the page sets it, so only newer releases are offered.
    bool allowDowngrades = false;
};

struct DownloadArgs {
    // The resource id that `check` returned.
    std::uint32_t rid = 0;
    std::shared_ptr<ipc::Channel> onEvent;
    RequestArgs request;
};

// Reads "headers" as a list of [name, value] string pairs. Absent or null gives an empty list. A
// non-array, a pair of the wrong shape, an empty name, a name holding CR, LF or ':', or a value
// holding CR or LF refuses the whole list. For example [["X-A","1"]] passes while [["X-A"]] and
// [["X:A","1"]] do not.
std::expected<HeaderPairs, std::string> readHeaders(const ipc::ArgReader& reader) {
    auto headers = reader.optional<Json>("headers");
    if (!headers) return std::unexpected(headers.error());
    HeaderPairs pairs;
    if (!*headers) return pairs;
    const Json& value = **headers;
    auto invalid = [&] {
        return std::unexpected(reader.invalidArgs(
            "headers", "invalid type: " + ipc::describeJsonType(value) + ", expected a list of [name, value] pairs"));
    };
    if (!value.is_array()) return invalid();
    for (const Json& pair : value) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return invalid();
        pairs.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
    // Header names and values go into the request as they are: no line breaks in them.
    for (const auto& [name, v] : pairs)
        if (name.empty() || name.find_first_of("\r\n:") != std::string::npos ||
            v.find_first_of("\r\n") != std::string::npos)
            return invalid();
    return pairs;
}

std::expected<RequestArgs, std::string> readRequestArgs(const ipc::ArgReader& reader) {
    RequestArgs args;
    auto headers = readHeaders(reader);
    if (!headers) return std::unexpected(headers.error());
    args.headers = std::move(*headers);
    // Milliseconds; the field may be absent, but a present value of the wrong type is an error.
    auto timeout = reader.optional<std::uint64_t>("timeout");
    if (!timeout) return std::unexpected(timeout.error());
    if (*timeout) args.timeout = std::chrono::milliseconds(**timeout);
    return args;
}

std::expected<CheckArgs, std::string> parseCheck(const ipc::ArgReader& reader) {
    CheckArgs args;
    auto request = readRequestArgs(reader);
    if (!request) return std::unexpected(request.error());
    args.request = std::move(*request);
    auto proxy = reader.optional<std::string>("proxy");
    if (!proxy) return std::unexpected(proxy.error());
    args.proxy = std::move(*proxy);
    auto target = reader.optional<std::string>("target");
    if (!target) return std::unexpected(target.error());
    args.target = std::move(*target);
    auto downgrades = reader.optional<bool>("allowDowngrades");
    if (!downgrades) return std::unexpected(downgrades.error());
    args.allowDowngrades = downgrades->value_or(false);
    return args;
}

std::expected<DownloadArgs, std::string> parseDownload(const ipc::ArgReader& reader) {
    DownloadArgs args;
    auto rid = reader.required<std::uint32_t>("rid");
    if (!rid) return std::unexpected(rid.error());
    args.rid = *rid;
    auto channel = reader.channel("onEvent");
    if (!channel) return std::unexpected(channel.error());
    args.onEvent = std::move(*channel);
    auto request = readRequestArgs(reader);
    if (!request) return std::unexpected(request.error());
    args.request = std::move(*request);
    return args;
}

// Keeps letters, digits and "-._~" and writes every other byte as %XX with upper-case hex, so
// "1.9.0+b" becomes "1.9.0%2Bb".
std::string percentEncoded(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again and the loop ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The endpoint with its placeholders filled, each as written and percent-encoded.
std::string filledEndpoint(std::string endpoint, const std::string& runningVersion) {
    const std::pair<std::string, std::string> values[] = {
        {"current_version", runningVersion},
        {"target", kTargetOs},
        {"arch", kTargetArch},
        // This build records no installer kind.
        {"bundle_type", "unknown"},
    };
    for (const auto& [name, value] : values) {
        replaceAll(endpoint, "{{" + name + "}}", percentEncoded(value));
        replaceAll(endpoint, "%7B%7B" + name + "%7D%7D", percentEncoded(value));
    }
    return endpoint;
}

// Uses the largest unit that divides exactly: 2097152 gives "2 MiB", 2048 gives "2 KiB", 1536
// stays "1536 bytes", and 0 reads "0 MiB".
std::string sizeText(std::uint64_t bytes) {
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// Deeper manifests are refused: a value nested without bound would exhaust the stack of
// whatever walks it later (the answer's JSON writer).
constexpr int kMaxManifestDepth = 64;

// A manifest read from JSON text, or why it is none.
std::expected<Json, std::string> readManifestJson(const std::string& text) {
    bool tooDeep = false;
    auto guard = [&](int depth, Json::parse_event_t event, Json&) {
        const bool starts = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (starts && depth >= kMaxManifestDepth) tooDeep = true;
        return !tooDeep;
    };
    Json manifest = Json::parse(text, guard, false);
    if (tooDeep) return std::unexpected(std::string("the update manifest is nested too deeply"));
    if (manifest.is_discarded()) return std::unexpected(std::string("the update manifest is not valid JSON"));
    return manifest;
}

ipc::Outcome check(UpdaterState& state, CheckArgs args, ipc::CommandContext& ctx) {
    // Every endpoint must be an https address before any request, so one bad entry fails the check
    // even if an earlier endpoint would have answered.
    if (state.endpoints.empty()) return std::unexpected(std::string("Updater does not have any endpoints set."));
    for (const std::string& endpoint : state.endpoints)
        if (!isHttpsAddress(endpoint))
            return std::unexpected(std::string("The configured updater endpoint must use a secure protocol like `https`."));

    std::optional<std::string> lastError;
    std::optional<Json> rawManifest;
    std::optional<Release> release;
    // Endpoints are tried in order, and the first whose body parses as a manifest wins. Transfer,
    // JSON and manifest errors are kept in `lastError`, only the latest surviving. Other statuses
    // are logged and skipped without setting it.
    for (const std::string& endpoint : state.endpoints) {
        auto abort = state.transfers.start();
        // A null signal means the program is closing, so no further endpoint is tried.
        if (!abort) return std::unexpected(std::string(kTransferAborted));
        std::string body;
        TransferSink sink;
        const std::uint64_t limit = state.settings.maxManifestBytes;
        sink.onResponse = [&](long status, std::optional<std::uint64_t> length) -> std::expected<bool, std::string> {
            // Answers false for statuses outside 200..299 and for 204, and refuses early when the
            // announced length already exceeds the limit.
            if (status < 200 || status > 299 || status == 204) return false;
            if (length && *length > limit)
                return std::unexpected("the update manifest is larger than " + sizeText(limit));
            return true;
        };
        sink.onPiece = [&](std::span<const std::uint8_t> piece) -> std::expected<void, std::string> {
            // The running total is checked as well, because a server may announce no length or a
            // wrong one.
            if (body.size() + piece.size() > limit)
                return std::unexpected("the update manifest is larger than " + sizeText(limit));
            body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
            return {};
        };
        TransferRequest request{filledEndpoint(endpoint, state.running.toString()),
                                args.request.headers,
                                "application/json",
                                state.userAgent,
                                args.request.timeout,
                                args.proxy,
                                state.settings.extraTrustedCa,
                                state.settings.limits};
        // The manifest fetch is bounded by an overall deadline, unlike the download, which uses a
        // minimum rate.
        request.limits.deadline = state.settings.checkDeadline;
        auto status = httpsGet(request, sink, *abort);
        // Released right after the transfer, before any early continue or return, so the set never
        // keeps a finished signal.
        state.transfers.finish(abort);
        if (!status) {
            lastError = status.error();
            continue;
        }
        // 204 from any endpoint ends the check at once with null, meaning no update, without
        // trying later endpoints.
        if (*status == 204) return Json(nullptr);
        if (*status < 200 || *status > 299) {
            std::fprintf(stderr, "sanelo: updater: the update endpoint answered %s\n", statusText(*status).c_str());
            continue;
        }
        auto manifest = readManifestJson(body);
        if (!manifest) {
            lastError = manifest.error();
            continue;
        }
        auto parsed = parseManifest(*manifest);
        if (!parsed) {
            lastError = parsed.error();
            continue;
        }
        rawManifest = std::move(*manifest);
        release = std::move(*parsed);
        break;
    }
    if (!release) {
        if (lastError) return std::unexpected(*lastError);
        return std::unexpected(std::string("Could not fetch a valid release JSON from the remote"));
    }
    // A release that is not newer, or older without allowDowngrades, also answers null.
    if (!offersUpdate(release->version, state.running, args.allowDowngrades)) return Json(nullptr);

    // No installer kind is recorded by this build, so only the platform's own key is tried.
    const std::vector<std::string> keys{args.target.value_or(platformKey())};
    auto installer = chooseInstaller(*release, keys);
    if (!installer) return std::unexpected(installer.error());
    // The found release must be held by the calling web view, whose resource table gives the id
    // the download command needs.
    if (!ctx.site.resources) return std::unexpected(std::string("the calling web view keeps no resources"));

    auto found = std::make_shared<FoundRelease>();
    found->version = release->version.toString();
    found->installer = std::move(*installer);
    const std::uint32_t rid = ctx.site.resources->add(found);
    Json answer = Json::object();
    answer["rid"] = rid;
    answer["currentVersion"] = state.running.toString();
    answer["version"] = found->version;
    answer["date"] = release->date ? Json(*release->date) : Json(nullptr);
    answer["body"] = release->notes ? Json(*release->notes) : Json(nullptr);
    // The parsed manifest is moved in last; it was kept only for this answer.
    answer["rawJson"] = std::move(*rawManifest);
    return answer;
}

// Builds {"event": name, "data": ...}; the "data" key is left out when none is given.
Json event(const char* name, std::optional<Json> data) {
    Json message = Json::object();
    message["event"] = name;
    if (data) message["data"] = std::move(*data);
    return message;
}

ipc::Outcome downloadAndInstall(UpdaterState& state, DownloadArgs args, ipc::CommandContext& ctx) {
    std::shared_ptr<FoundRelease> release =
        ctx.site.resources ? std::dynamic_pointer_cast<FoundRelease>(ctx.site.resources->get(args.rid)) : nullptr;
    if (!release) return std::unexpected("resource id " + std::to_string(args.rid) + " is invalid");

    auto abort = state.transfers.start();
    if (!abort) return std::unexpected(std::string(kTransferAborted));
    std::vector<std::uint8_t> installer;
    bool started = false;
    std::optional<std::uint64_t> announced;
    const std::uint64_t limit = state.settings.maxDownloadBytes;
    // Built once, so both the announced-length check and the running-total check report the same
    // text.
    const std::string tooLarge = "the update is larger than " + sizeText(limit) + "; nothing was kept";
    TransferSink sink;
    sink.onResponse = [&](long status, std::optional<std::uint64_t> length) -> std::expected<bool, std::string> {
        // Unlike `check`, any non-success status here is an error, since there is no other
        // endpoint to try.
        if (status < 200 || status > 299)
            return std::unexpected("Download request failed with status: " + statusText(status));
        if (length && *length > limit) return std::unexpected(tooLarge);
        announced = length;
        // Reserving follows the limit check, so at most the limit's worth of memory is reserved up
        // front.
        if (length) installer.reserve(*length);
        return true;
    };
    sink.onPiece = [&](std::span<const std::uint8_t> piece) -> std::expected<void, std::string> {
        if (installer.size() + piece.size() > limit) return std::unexpected(tooLarge);
        // "Started" is sent with the first piece rather than with the response, so an empty body
        // sends only "Finished".
        if (!started) {
            started = true;
            args.onEvent->send(event("Started", Json{{"contentLength", announced ? Json(*announced) : Json(nullptr)}}));
        }
        args.onEvent->send(event("Progress", Json{{"chunkLength", piece.size()}}));
        installer.insert(installer.end(), piece.begin(), piece.end());
        return {};
    };
    // Downloads never use the proxy that `check` may have been given.
    TransferRequest request{release->installer.url,
                            args.request.headers,
                            "application/octet-stream",
                            state.userAgent,
                            args.request.timeout,
                            std::nullopt,
                            state.settings.extraTrustedCa,
                            state.settings.limits};
    request.limits.minimumRate = state.settings.downloadMinimumRate;
    auto status = httpsGet(request, sink, *abort);
    state.transfers.finish(abort);
    if (!status) return std::unexpected(status.error());
    // "Finished" only marks the end of the transfer; the bytes are verified after it.
    args.onEvent->send(event("Finished", std::nullopt));

    // Nothing is written or started before the bytes are known to be the release's.
    if (auto verified = verifyMinisign(installer, release->installer.signature, state.pubkey); !verified)
        return std::unexpected(verified.error());
    auto detected = detectInstaller(installer);
    if (!detected) return std::unexpected(detected.error());
    // Installing needs a platform installer service in the settings; without one the verified
    // download is dropped.
    if (!state.settings.installer) return std::unexpected(std::string("no installer service"));
    platform::UpdateInstall update{detected->kind, installer,        detected->zipEntry, state.productName,
                                   release->version, state.installMode, state.ownArguments};
    if (auto installed = state.settings.installer->install(update); !installed)
        return std::unexpected(installed.error());
    return Json(nullptr);
}

}  // namespace

// The manifest's platform key, for example "linux-x86_64".
std::string platformKey() { return std::string(kTargetOs) + "-" + kTargetArch; }

CommandGroup makeUpdaterGroup(UpdaterSettings settings) {
    // Each command, the set-up and the exit hook capture this shared pointer, so the state lives
    // as long as any of them.
    auto state = std::make_shared<UpdaterState>();
    state->settings = std::move(settings);

    CommandGroup group;
    group.name = "updater";
    group.commands.emplace("check", ipc::simpleCommand<CheckArgs>(
                                        ipc::Execution::Async, parseCheck,
                                        [state](CheckArgs args, ipc::CommandContext& ctx) {
                                            return check(*state, std::move(args), ctx);
                                        }));
    group.commands.emplace("download_and_install",
                           ipc::simpleCommand<DownloadArgs>(ipc::Execution::Async, parseDownload,
                                                            [state](DownloadArgs args, ipc::CommandContext& ctx) {
                                                                return downloadAndInstall(*state, std::move(args), ctx);
                                                            }));
    group.setup = [state](GroupEnvironment& env) -> std::expected<void, std::string> {
        const config::UpdaterConfig& config = env.context.config.groupSettings.updater;
        // Endpoints and key from the injected settings win over the configuration's values.
        state->endpoints = state->settings.endpoints.value_or(config.endpoints);
        state->pubkey = state->settings.pubkey.value_or(config.pubkey);
        state->installMode = config.windows.installMode;
        state->productName = env.context.package.name;
        state->running = env.context.package.version;
        // For example "sanelo-updater/1.8.2" when version 1.8.2 is running.
        state->userAgent = "sanelo-updater/" + state->running.toString();
        state->ownArguments = env.services.processes.currentArguments();
        return {};
    };
    // Closing the window ends a running check or download at once.
    group.exit = [state] { state->transfers.abortAll(); };
    return group;
}

}  // namespace sanelo::groups::updater
