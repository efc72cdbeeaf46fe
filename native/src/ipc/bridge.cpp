#include "ipc/bridge.hpp"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <stop_token>
#include <vector>

#include "config/build_settings.hpp"
#include "ipc/channel.hpp"
#include "ipc/dispatch.hpp"
#include "ipc/gzip.hpp"
#include "ipc/page_scripts.hpp"
#include "ipc/request.hpp"
#include "ipc/resources.hpp"
#include "ipc/test_seams.hpp"
#include "ipc/z85.hpp"

namespace sanelo::ipc {
namespace {

// Requests of dropped calls stay unanswered; beyond this many the oldest is let go.
constexpr std::size_t kHeldRequestLimit = 64;

// In the test build, a request carrying this header is not answered at all, so the page sees
// its POST fail outright.
constexpr const char* kTestFailPostHeader = "sanelo-test-fail-post";

// In the test build, a POST to this command is answered null at once, before any parsing or
// dispatch: the engine's own round trip, the floor that benchmarks set the bridge against.
constexpr std::string_view kTestFloorCommand = "test_floor";

// In the test build, the answer to a request carrying this header is never compressed, so that
// a benchmark can set a large answer with and without compression side by side.
constexpr const char* kTestPlainAnswerHeader = "sanelo-test-plain-answer";

// A JSON answer at least this long travels gzip-compressed; smaller ones cross in a few pieces
// and go as they are. Measured on 100,000 rows (54 MB of JSON, 0.9 MB packed): the answer
// reaches the page's rows in about three quarters of the time it takes uncompressed, the
// packing and unpacking included, since the web view hands a body over in pieces at a fixed
// cost each.
constexpr std::size_t kCompressFrom = 64 * 1024;

void addCorsHeaders(platform::HttpResponse& response, bool compressed = false) {
    response.headers.emplace_back("Access-Control-Allow-Origin", "*");
    response.headers.emplace_back("Access-Control-Expose-Headers",
                                  compressed ? "Ipc-Response, Content-Encoding" : "Ipc-Response");
}

// A successful JSON answer's body: the text itself, or from kCompressFrom on its gzip form,
// which the page's transport unpacks before it parses the JSON.
void setJsonBody(platform::HttpResponse& response, std::string_view text, bool compress) {
    response.headers.emplace_back("Ipc-Response", "ok");
    response.headers.emplace_back("Content-Type", "application/json");
    std::optional<std::vector<std::uint8_t>> packed;
    if (compress && text.size() >= kCompressFrom) packed = gzipCompress(text);
    if (packed) {
        response.headers.emplace_back("Content-Encoding", "gzip");
        response.body = std::move(*packed);
    } else {
        response.body.assign(text.begin(), text.end());
    }
    addCorsHeaders(response, packed.has_value());
}

platform::HttpResponse textResponse(int status, const std::string& text) {
    platform::HttpResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", "text/plain");
    addCorsHeaders(response);
    response.body.assign(text.begin(), text.end());
    return response;
}

// The whole answer to one call, body included. Built on the thread that answers, so that a
// large body is written (and compressed) there rather than on the UI thread.
platform::HttpResponse answerResponse(const Outcome& outcome, bool compress = true) {
    platform::HttpResponse response;
    response.status = 200;
    if (!outcome) {
        response.headers.emplace_back("Ipc-Response", "error");
        response.headers.emplace_back("Content-Type", "application/json");
        const std::string text = jsonExpression(Json(outcome.error()));
        response.body.assign(text.begin(), text.end());
        addCorsHeaders(response);
    } else if (const Bytes* bytes = std::get_if<Bytes>(&*outcome)) {
        response.headers.emplace_back("Ipc-Response", "ok");
        response.headers.emplace_back("Content-Type", "application/octet-stream");
        response.body.assign(bytes->begin(), bytes->end());
        addCorsHeaders(response);
    } else if (const JsonText* json = std::get_if<JsonText>(&*outcome)) {
        setJsonBody(response, json->text, compress);
    } else if (const JsonStream* stream = std::get_if<JsonStream>(&*outcome)) {
        response.headers.emplace_back("Ipc-Response", "ok");
        response.headers.emplace_back("Content-Type", "application/json");
        response.headers.emplace_back("Content-Encoding", "gzip");
        response.stream = stream->body;
        addCorsHeaders(response, true);
    } else {
        setJsonBody(response, jsonExpression(std::get<Json>(*outcome)), compress);
    }
    return response;
}

bool hasHeader(const platform::HttpRequest& request, std::string_view lowerName) {
    for (const auto& [name, value] : request.headers) {
        if (name.size() != lowerName.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = static_cast<char>(name[i] >= 'A' && name[i] <= 'Z' ? name[i] + 32 : name[i]) == lowerName[i];
        if (same) return true;
    }
    return false;
}

// The reply to one bridge request. A call whose command let go of every copy of its responder
// without answering is answered with an error: a request that simply failed would make the
// page send the same call again over its other transport, running the command twice.
// Thread contract: answer() on the UI thread; the last owner may release it on any thread:
// the reply, which holds the web view's request, is let go on the UI thread either way.
class PendingAnswer {
public:
    PendingAnswer(platform::Reply reply, UiPoster ui) : reply_(std::move(reply)), ui_(ui) {}
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;
    ~PendingAnswer() {
        if (answered_ || silent_ || !reply_) return;
        ui_.run([reply = std::move(reply_)] {
            reply(answerResponse(std::unexpected(std::string("the command ended without an answer"))));
        });
    }

    void answer(platform::HttpResponse response) {
        if (answered_) return;
        answered_ = true;
        // Released here, not with the last copy of the responder, which may go on a worker.
        platform::Reply reply = std::move(reply_);
        reply_ = nullptr;
        reply(std::move(response));
    }
    // For a dropped call: never answered, also not when released.
    void keepSilent() { silent_ = true; }

private:
    platform::Reply reply_;
    UiPoster ui_;
    bool answered_ = false;
    bool silent_ = false;
};

// The bare commands that only the test build serves; the shipped build has none.
CommandTable testBuildCommands() {
    if constexpr (config::build::kTestSeams) return testSeamCommands();
    else return {};
}

}  // namespace

struct Bridge::Impl {
    BridgeSetup setup;
    UiPoster ui;
    std::shared_ptr<ChannelService> channels;
    CommandTable testCommands;
    Dispatcher dispatcher;
    // Per web view (by label). UI thread only.
    std::map<std::string, std::shared_ptr<WebViewResources>> resources;
    // Requests whose call was dropped, kept unanswered. UI thread only.
    std::deque<std::shared_ptr<PendingAnswer>> heldRequests;
    // The page each web view shows (by label): its number, and the source of its calls' page
    // tokens, which stops when the page goes. UI thread only.
    struct ShownPage {
        std::uint64_t number = 0;
        std::stop_source gone;
    };
    std::map<std::string, ShownPage> pages;

    // The page token of a call that the page numbered `page` of `label` sent.
    std::stop_token pageToken(const std::string& label, std::uint64_t page) {
        const ShownPage& shown = pages[label];
        if (page >= shown.number) return shown.gone.get_token();
        // Sent by a page that went before the call was read.
        static const std::stop_source gone = [] {
            std::stop_source source;
            source.request_stop();
            return source;
        }();
        return gone.get_token();
    }

    explicit Impl(BridgeSetup s)
        : setup(std::move(s)),
          ui(*setup.ui),
          channels(std::make_shared<ChannelService>(ui)),
          testCommands(testBuildCommands()),
          dispatcher(DispatchSetup{setup.invokeKey, &setup.context->accessGrant, setup.groups, setup.appCommands,
                                   config::build::kTestSeams ? &testCommands : nullptr, setup.runtimes, channels,
                                   {setup.pageOrigin, setup.ipcBase}}) {}

    std::shared_ptr<WebViewResources> resourcesFor(const std::string& label) {
        auto& table = resources[label];
        if (!table) table = std::make_shared<WebViewResources>();
        return table;
    }

    CallSite callSite(const std::shared_ptr<platform::WebView>& view, std::optional<std::uint64_t> page = {}) {
        CallSite site;
        site.windowLabel = view->windowLabel();
        site.webviewLabel = view->label();
        site.page = pageToken(view->label(), page.value_or(pages[view->label()].number));
        site.resources = resourcesFor(view->label());
        site.openChannel = [weak = std::weak_ptr<platform::WebView>(view), channels = channels](std::uint32_t id) {
            return channels->open(weak, id);
        };
        return site;
    }

    void hold(std::shared_ptr<PendingAnswer> pending) {
        pending->keepSilent();
        heldRequests.push_back(std::move(pending));
        if (heldRequests.size() > kHeldRequestLimit) heldRequests.pop_front();
    }
};

Bridge::Bridge(BridgeSetup setup) : impl_(std::make_unique<Impl>(std::move(setup))) {}
Bridge::~Bridge() = default;

std::vector<std::string> Bridge::pageScripts() const {
    PageScriptValues values;
    values.invokeKey = impl_->setup.invokeKey;
    values.ipcBase = impl_->setup.ipcBase;
    const auto& windows = impl_->setup.context->config.windows;
    values.windowLabel = windows.empty() ? "main" : windows.front().label;
    values.webviewLabel = values.windowLabel;
    return renderPageScripts(values);
}

void Bridge::handleIpcRequest(platform::HttpRequest request, std::weak_ptr<platform::WebView> source,
                              platform::Reply reply) {
    if (config::build::kTestSeams && hasHeader(request, kTestFailPostHeader)) return;
    if (config::build::kTestSeams && request.method == "POST" && request.url.starts_with(impl_->setup.ipcBase) &&
        std::string_view(request.url).substr(impl_->setup.ipcBase.size()) == kTestFloorCommand) {
        reply(answerResponse(Json(nullptr)));
        return;
    }
    if (request.method == "OPTIONS") {
        platform::HttpResponse response;
        response.headers.emplace_back("Access-Control-Allow-Headers", "*");
        addCorsHeaders(response);
        reply(std::move(response));
        return;
    }
    if (request.method != "POST") {
        reply(textResponse(405, "only POST and OPTIONS are allowed"));
        return;
    }
    std::shared_ptr<platform::WebView> view = source.lock();
    if (!view) {
        reply(textResponse(500, "failed to acquire webview reference"));
        return;
    }
    const bool compress = !(config::build::kTestSeams && hasHeader(request, kTestPlainAnswerHeader));
    const std::uint64_t page = request.page;
    auto call = parseIpcRequest(std::move(request));
    if (!call) {
        reply(textResponse(500, call.error()));
        return;
    }
    if constexpr (config::build::kTestSeams) recordCall(*call);

    auto pending = std::make_shared<PendingAnswer>(std::move(reply), impl_->ui);
    Responder responder([pending, ui = impl_->ui, compress](Outcome outcome) {
        ui.run([pending, response = answerResponse(outcome, compress)]() mutable {
            pending->answer(std::move(response));
        });
    });
    try {
        CallSite site = impl_->callSite(view, page);
        // The answer may be streamed when it is compressed, which a test request can turn off.
        site.streamedAnswers = compress;
        if (impl_->dispatcher.dispatch(std::move(*call), site, responder) == DispatchResult::Dropped)
            impl_->hold(std::move(pending));
    } catch (const std::exception& error) {
        responder.reject(error.what());
    }
}

void Bridge::handlePageMessage(std::string message, std::string pageUrl, std::weak_ptr<platform::WebView> source) {
    std::shared_ptr<platform::WebView> view = source.lock();
    if (!view) return;
    auto call = parsePageMessage(message, pageUrl);
    if (!call) {
        std::fprintf(stderr, "sanelo: dropped a page message that is not a call: %s\n", call.error().c_str());
        std::fflush(stderr);
        return;
    }
    const std::uint32_t callbackId = call->callbackId, errorId = call->errorId;
    Responder responder([weak = source, channels = impl_->channels, callbackId, errorId](Outcome outcome) {
        // A command streams only where the call site allows it, which a page message never does.
        if (outcome && std::holds_alternative<JsonStream>(*outcome)) {
            std::get<JsonStream>(*outcome).body->cancel();
            outcome = std::unexpected(std::string("a streamed answer cannot travel as a page message"));
        }
        std::string script = outcome ? runCallbackScript(callbackId, answerExpression(*outcome))
                                     : runCallbackScript(errorId, jsonExpression(Json(outcome.error())));
        channels->runInPage(weak, std::move(script));
    });
    try {
        impl_->dispatcher.dispatch(std::move(*call), impl_->callSite(view), responder);
    } catch (const std::exception& error) {
        responder.reject(error.what());
    }
}

void Bridge::pageGone(const std::string& webviewLabel, std::uint64_t page) {
    Impl::ShownPage& shown = impl_->pages[webviewLabel];
    // Runs the calls' stop callbacks here, on the UI thread; they only cancel streamed bodies.
    shown.gone.request_stop();
    shown = Impl::ShownPage{page, {}};
}

CommandGroup Bridge::resourcesGroup() {
    struct CloseArgs {
        std::uint32_t rid = 0;
    };
    CommandGroup group;
    group.name = "resources";
    group.commands.emplace(
        "close", simpleCommand<CloseArgs>(
                     Execution::Sync,
                     [](const ArgReader& args) -> std::expected<CloseArgs, std::string> {
                         auto rid = args.required<std::uint32_t>("rid");
                         if (!rid) return std::unexpected(rid.error());
                         return CloseArgs{*rid};
                     },
                     [](CloseArgs args, CommandContext& context) -> Outcome {
                         if (!context.site.resources || !context.site.resources->close(args.rid))
                             return std::unexpected("no resource with id " + std::to_string(args.rid));
                         return Json(nullptr);
                     }));
    return group;
}

void Bridge::releaseResources() {
    for (auto& [label, table] : impl_->resources) table->clear();
}

std::string makeInvokeKey() {
    std::array<std::uint8_t, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    return z85Encode(bytes);
}

}  // namespace sanelo::ipc
