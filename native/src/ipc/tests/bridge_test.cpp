// The bridge end to end in the process: requests and page messages in, answers and page
// scripts out, with stand-in groups that record what reached them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include <sodium.h>
#include <zlib.h>

#include "config/build_settings.hpp"
#include "ipc/bridge.hpp"
#include "ipc/channel.hpp"
#include "ipc/gzip.hpp"
#include "ipc/request.hpp"

namespace sanelo::ipc {
namespace {

using namespace std::chrono_literals;

// The test thread plays the UI thread: posted work waits until the test runs it.
// Thread contract: post() from any thread; runFor() on the test thread.
class QueuedUiThread final : public platform::UiThread {
public:
    // Work is only queued here and never run on the posting thread; it runs when runUntil drains
    // the queue on the test thread. This is why asynchronous answers reach the tests on the thread
    // recorded as uiThread.
    void post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        ready_.notify_all();
    }
    // Runs posted work until `done` holds or the time is up.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 120s) {
        // The deadline is fixed once, so `limit` bounds the whole loop rather than each wait.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // `done` is checked before each item, so work posted after it holds stays queued for a
        // later runUntil call.
        while (!done()) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                // The predicate form returns false only if the queue is still empty at the
                // deadline; the result is then whatever `done` says at that moment, so a late
                // answer still counts.
                if (!ready_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return done();
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            // The work runs outside the lock because it may call post, which takes the same
            // non-recursive mutex.
            work();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
};

// Thread contract: UI thread only (the test thread).
class FakeWebView final : public platform::WebView {
public:
    // Both the view label and the window label are "main"; the page-script test looks for label:
    // "main".
    const std::string& label() const override { return label_; }
    const std::string& windowLabel() const override { return label_; }
    // Scripts are kept in arrival order, and the tests read them by index.
    void evaluateScript(const std::string& script) override { scripts.push_back(script); }
    std::string currentUrl() const override { return url; }

    // This address is the origin of page messages, because message passes view->url; changing it
    // changes what the access check allows.
    std::string url = "shell://localhost/index.html";
    std::vector<std::string> scripts;

private:
    std::string label_ = "main";
};

// Splits "window.__SHELL_INTERNALS__.runCallback(<id>,<value>);" into the id and the value.
std::pair<std::uint32_t, Json> runCallbackOf(const std::string& script) {
    const std::string prefix = "window.__SHELL_INTERNALS__.runCallback(";
    EXPECT_TRUE(script.starts_with(prefix)) << script;
    // On a mismatch it returns id 0 and null, so the caller's comparison fails instead of substr
    // running on a bad offset.
    if (!script.starts_with(prefix)) return {0, nullptr};
    const std::size_t comma = script.find(',', prefix.size());
    // The id is the text between the prefix and the first comma; stoul throws if that text has no
    // digits.
    const std::uint32_t id = static_cast<std::uint32_t>(std::stoul(script.substr(prefix.size(), comma - prefix.size())));
    // This skips the comma and drops the trailing ");". For "…runCallback(11,[1,2]);" the value is
    // "[1,2]". Only the first comma splits, so commas inside the value are kept.
    std::string value = script.substr(comma + 1, script.size() - comma - 3);
    // Parsing without exceptions turns unreadable text into a discarded value, which then fails
    // the comparison.
    return {id, Json::parse(value, nullptr, false)};
}

// Raises the shared counter when constructed and lowers it when destroyed, so `alive` shows how
// many resources the bridge still holds.
struct Tracked final : Resource {
    explicit Tracked(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
    ~Tracked() override { --alive_; }
    // This is a reference, so the counter must outlive every Tracked; the fixture's `alive` field
    // is that counter.
    std::atomic<int>& alive_;
};

struct NoArgs {};
// A parser that ignores the arguments and always succeeds.
std::expected<NoArgs, std::string> noArgs(const ArgReader&) { return NoArgs{}; }

// `messages` are sent as JSON values in order, then each entry of `rawSizes` is sent as that many
// bytes, each of value 7.
struct EmitArgs {
    std::shared_ptr<Channel> channel;
    std::vector<Json> messages;
    std::vector<std::size_t> rawSizes;
};

class BridgeTest : public ::testing::Test {
protected:
    // Twenty characters, the same length as a key from makeInvokeKey. The wrong header key used
    // later is also twenty characters, so it differs from this one only in content.
    static constexpr const char* kKey = "0123456789abcdefghij";

    BridgeTest() {
        // A single default window configuration.
        context.config.windows.push_back(config::WindowConfig{});
        // This grant from the main capability decides which commands and origins the tests below
        // find allowed, and which scopes the fs and opener groups receive.
        context.accessGrant = config::resolveAccessGrant({config::mainCapability()});
        // ui.runUntil runs on this same thread, so work posted to the UI thread runs with this id.
        uiThread = std::this_thread::get_id();
        groups.push_back(recordingGroup("sql"));
        groups.push_back(scopeEchoGroup("fs", "write_file"));
        groups.push_back(scopeEchoGroup("opener", "open_url"));
        groups.push_back(updaterGroup());
        appCommands = makeAppCommands();
        // The bridge keeps pointers to context, groups, appCommands, runtimes and ui. These
        // members are declared before `bridge`, so they are destroyed after it.
        bridge = std::make_unique<Bridge>(BridgeSetup{kKey, &context, &groups, &appCommands, &runtimes, &ui,
                                                      "shell://localhost", "ipc://localhost/"});
        // Registered after the bridge, as the program registers its built-in groups.
        groups.push_back(bridge->resourcesGroup());
    }
    // The destructor body runs before any member is destroyed, so the runtimes are shut down while
    // the fields that the commands capture still exist.
    ~BridgeTest() override { runtimes.shutdown(); }

    // "execute" appends to `ran`, which lets tests show whether a call got past the access check.
    // "select" answers whether it ran off the UI thread.
    CommandGroup recordingGroup(std::string name) {
        CommandGroup group;
        group.name = std::move(name);
        group.commands.emplace("execute", simpleCommand<NoArgs>(Execution::Sync, noArgs, [this](NoArgs, CommandContext&) -> Outcome {
            ran.push_back("execute");
            return Json("executed");
        }));
        group.commands.emplace("select", simpleCommand<NoArgs>(Execution::Async, noArgs, [this](NoArgs, CommandContext&) -> Outcome {
            // This compares with the id recorded in the constructor, so `true` means the async
            // command ran on a runtime thread.
            return Json(std::this_thread::get_id() != uiThread);
        }));
        return group;
    }

    // The command answers with the allow and deny lists it was handed, which exposes the effective
    // scope that the grant produced for that group.
    static CommandGroup scopeEchoGroup(std::string name, std::string command) {
        CommandGroup group;
        group.name = std::move(name);
        group.commands.emplace(command, simpleCommand<NoArgs>(Execution::Sync, noArgs, [](NoArgs, CommandContext& ctx) -> Outcome {
            return Json{{"allow", ctx.scope.allow}, {"deny", ctx.scope.deny}};
        }));
        return group;
    }

    // The answer is the id that the bridge's resource table gives the new Tracked. That id is
    // later passed to plugin:resources|close.
    CommandGroup updaterGroup() {
        CommandGroup group;
        group.name = "updater";
        group.commands.emplace("check", simpleCommand<NoArgs>(Execution::Sync, noArgs, [this](NoArgs, CommandContext& ctx) -> Outcome {
            return Json(ctx.site.resources->add(std::make_shared<Tracked>(alive)));
        }));
        return group;
    }

    CommandTable makeAppCommands() {
        CommandTable table;
        // A missing or non-string "name" makes the parser fail, and that failure becomes the
        // "invalid args `name`…" error answer.
        table.emplace("greet", simpleCommand<std::string>(
                                   Execution::Sync, [](const ArgReader& args) { return args.required<std::string>("name"); },
                                   [](std::string name, CommandContext&) -> Outcome { return Json("Hello, " + name + "!"); }));
        // Copies its argument and answers it, as handlers that keep or write out a value do.
        table.emplace("echo", simpleCommand<Json>(
                                  Execution::Async, [](const ArgReader& args) { return args.required<Json>("value"); },
                                  [](Json value, CommandContext&) -> Outcome { return Json(value); }));
        table.emplace("bytes", simpleCommand<NoArgs>(Execution::Async, noArgs, [](NoArgs, CommandContext&) -> Outcome {
            // A Bytes outcome goes out as application/octet-stream, or as a Uint8Array buffer in a
            // page script.
            return Bytes{0, 1, 255};
        }));
        table.emplace("text", simpleCommand<NoArgs>(Execution::Async, noArgs, [](NoArgs, CommandContext&) -> Outcome {
            return JsonText{R"([{"id":1,"name":"Ana \u00eb"}])"};
        }));
        // Streams its answer where the transport takes it, else answers the whole text.
        table.emplace("stream", simpleCommand<NoArgs>(Execution::Async, noArgs, [](NoArgs, CommandContext& ctx) -> Outcome {
            // Page messages and test-build requests that ask for a plain answer get "[1,2]". The
            // streamed body contains newlines, so the tests can tell which path was taken.
            if (!ctx.site.streamedAnswers) return JsonText{"[1,2]"};
            auto body = std::make_shared<BodyStream>(1024);
            GzipBodyWriter writer(body);
            writer.write("[1\n,2");
            writer.write("\n]");
            // finish ends the gzip data. After it, the reader sees the end of the body.
            writer.finish();
            return JsonStream{body};
        }));
        // Built with `command` rather than simpleCommand and never touches its responder. The
        // bridge must still answer with "the command ended without an answer".
        table.emplace("forget", command<NoArgs>(Execution::Async, noArgs, [](NoArgs, CommandContext&) {}));
        // Answers, then keeps its responder on the worker until the test lets it go.
        table.emplace("linger", command<NoArgs>(Execution::Async, noArgs, [this](NoArgs, CommandContext& ctx) {
            // This copy keeps the responder alive after resolve. The worker then blocks holding it
            // until lingerDone is set.
            Responder kept = ctx.responder;
            kept.resolve(Json("answered"));
            std::unique_lock lock(lingerMutex);
            lingerRelease.wait(lock, [this] { return lingerDone; });
        }));
        table.emplace("explode", simpleCommand<NoArgs>(Execution::Sync, noArgs, [](NoArgs, CommandContext&) -> Outcome {
            // The exception message becomes the error answer "exploded".
            throw std::runtime_error("exploded");
        }));
        table.emplace("emit", simpleCommand<EmitArgs>(
                                  Execution::Async,
                                  [](const ArgReader& args) -> std::expected<EmitArgs, std::string> {
                                      // The channel comes from a "__CHANNEL__:<id>" string. Its
                                      // error text is passed on as the parse failure.
                                      auto channel = args.channel("onEvent");
                                      if (!channel) return std::unexpected(channel.error());
                                      auto messages = args.optional<std::vector<Json>>("messages");
                                      auto raw = args.optional<Json>("rawSizes");
                                      // A missing or unreadable "messages" list counts as empty.
                                      EmitArgs parsed{*channel, messages && *messages ? **messages : std::vector<Json>{}, {}};
                                      if (raw && *raw)
                                          for (const Json& size : **raw) parsed.rawSizes.push_back(size.get<std::size_t>());
                                      return parsed;
                                  },
                                  [](EmitArgs args, CommandContext&) -> Outcome {
                                      // The messages are sent in order. The page sees them with
                                      // indexes 0, 1, 2… and then an end entry with the next
                                      // index.
                                      for (Json& message : args.messages) args.channel->send(std::move(message));
                                      // For example, a size of 1024 sends 1024 bytes of 7, which
                                      // crosses the raw parking threshold tested below.
                                      for (std::size_t size : args.rawSizes) args.channel->sendRaw(Bytes(size, 7));
                                      // The answer is null. The channel scripts arrive separately,
                                      // and the tests wait for them on the UI thread.
                                      return Json(nullptr);
                                  }));
        return table;
    }

    struct Sent {
        // This stays empty when no answer came within the wait.
        std::optional<platform::HttpResponse> response;
        // This turns false only when the last copy of the reply callback is destroyed, so it tells
        // a dropped request apart from one still held.
        std::shared_ptr<bool> replyAlive;
        // Set when the last copy of the reply goes: whether that happened on the UI thread.
        std::shared_ptr<std::atomic<int>> replyReleasedOnUi;
    };

    // Builds a request with a valid key, origin, callback ids and content type. Each `extra`
    // header replaces the default of the same exact name, which lets a test swap the key or a
    // callback id.
    Sent post(const std::string& command, const std::string& body = "{}",
              std::vector<std::pair<std::string, std::string>> extra = {}, const std::string& origin = "shell://localhost",
              const std::string& method = "POST", std::chrono::milliseconds wait = 120s) {
        platform::HttpRequest request;
        request.method = method;
        // Command names go into the path as given. Some tests pass them percent-encoded, others
        // raw.
        request.url = "ipc://localhost/" + command;
        request.headers = {{"Ipc-Invoke-Key", kKey}, {"Origin", origin}, {"Ipc-Callback", "1"}, {"Ipc-Error", "2"},
                           {"Content-Type", "application/json"}};
        for (auto& header : extra) {
            std::erase_if(request.headers, [&](const auto& h) { return h.first == header.first; });
            request.headers.push_back(header);
        }
        request.body.assign(body.begin(), body.end());
        // Shared so that the callback can still fill it safely if it runs after post has returned.
        auto sent = std::make_shared<Sent>();
        sent->replyAlive = std::make_shared<bool>(true);
        // -1 means not released yet, 1 means released on the UI thread, and 0 means released on
        // another thread.
        sent->replyReleasedOnUi = std::make_shared<std::atomic<int>>(-1);
        // Only the reply lambda holds the Guard. Its destructor therefore runs when the bridge
        // drops the last copy of the reply, and records where that happened.
        struct Guard {
            std::shared_ptr<bool> alive;
            std::shared_ptr<std::atomic<int>> releasedOnUi;
            std::thread::id uiThread;
            ~Guard() {
                *releasedOnUi = std::this_thread::get_id() == uiThread ? 1 : 0;
                *alive = false;
            }
        };
        auto guard = std::make_shared<Guard>();
        guard->alive = sent->replyAlive;
        guard->releasedOnUi = sent->replyReleasedOnUi;
        guard->uiThread = uiThread;
        bridge->handleIpcRequest(std::move(request), view, [sent, guard](platform::HttpResponse response) {
            // Fails the test if the bridge calls the same reply twice.
            EXPECT_FALSE(sent->response) << "answered twice";
            sent->response = std::move(response);
        });
        // Runs UI work until the answer arrives or `wait` expires. On a timeout `response` stays
        // empty, which the wrong-key tests rely on.
        ui.runUntil([&] { return sent->response.has_value(); }, wait);
        // The returned copy shares `replyAlive` and `replyReleasedOnUi`, so it keeps reporting
        // what happens to the reply later.
        return *sent;
    }

    platform::HttpResponse answer(const std::string& command, const std::string& body = "{}",
                                  std::vector<std::pair<std::string, std::string>> extra = {},
                                  const std::string& origin = "shell://localhost") {
        Sent sent = post(command, body, std::move(extra), origin);
        EXPECT_TRUE(sent.response) << command << " got no answer";
        // Status 0 with no headers makes later checks fail rather than crash when there is no
        // answer.
        return sent.response.value_or(platform::HttpResponse{0, {}, {}});
    }

    static std::string header(const platform::HttpResponse& response, const std::string& name) {
        // Header names are matched exactly and in order; the first match wins.
        for (const auto& [n, v] : response.headers)
            if (n == name) return v;
        // A sentinel value, so a missing header can be compared with EXPECT_EQ.
        return "<absent>";
    }
    static std::string bodyText(const platform::HttpResponse& response) {
        return std::string(response.body.begin(), response.body.end());
    }
    // "ok: <json>" or "error: <text>" for a JSON answer.
    static std::string outcome(const platform::HttpResponse& response) {
        Json value = Json::parse(bodyText(response), nullptr, false);
        // Error answers carry a JSON string body. get<std::string> throws if the body is anything
        // else.
        if (header(response, "Ipc-Response") == "error") return "error: " + value.get<std::string>();
        return "ok: " + value.dump();
    }

    // Page messages use callback 11 for success and 12 for errors. Tests tell the outcome apart by
    // which of these ids the script calls.
    void message(const std::string& command, Json payload, const std::string& key = kKey) {
        Json call{{"cmd", command}, {"callback", 11}, {"error", 12}, {"payload", std::move(payload)},
                  {"__SHELL_INVOKE_KEY__", key}};
        // The view's current address is passed as the message origin.
        bridge->handlePageMessage(call.dump(), view->url, view);
    }

    config::AppContext context;
    Runtimes runtimes{std::make_unique<Runtime>(1)};
    QueuedUiThread ui;
    std::thread::id uiThread;
    std::vector<CommandGroup> groups;
    CommandTable appCommands;
    std::shared_ptr<FakeWebView> view = std::make_shared<FakeWebView>();
    std::unique_ptr<Bridge> bridge;
    std::vector<std::string> ran;
    // Counts live Tracked resources.
    std::atomic<int> alive{0};
    std::mutex lingerMutex;
    std::condition_variable lingerRelease;
    // Set under lingerMutex to let the "linger" worker return.
    bool lingerDone = false;
};

TEST_F(BridgeTest, MethodRulesAndMissingWebViewCarryCorsHeaders) {
    // The preflight carries no key, origin or callback headers, yet must be answered.
    platform::HttpRequest options{"OPTIONS", "ipc://localhost/greet", {}, {}};
    std::optional<platform::HttpResponse> preflight;
    // Checked without running the UI queue, so this answer is given before handleIpcRequest
    // returns.
    bridge->handleIpcRequest(options, view, [&](platform::HttpResponse r) { preflight = std::move(r); });
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 200);
    EXPECT_TRUE(preflight->body.empty());
    EXPECT_EQ(header(*preflight, "Access-Control-Allow-Headers"), "*");

    Sent get = post("greet", "{}", {}, "shell://localhost", "GET");
    ASSERT_TRUE(get.response);
    EXPECT_EQ(get.response->status, 405);
    EXPECT_EQ(bodyText(*get.response), "only POST and OPTIONS are allowed");
    EXPECT_EQ(header(*get.response, "Content-Type"), "text/plain");

    std::optional<platform::HttpResponse> orphan;
    // An expired web view gets a 500 answer, even though this request has no key headers at all.
    bridge->handleIpcRequest(platform::HttpRequest{"POST", "ipc://localhost/greet", {}, {}}, std::weak_ptr<platform::WebView>{},
                             [&](platform::HttpResponse r) { orphan = std::move(r); });
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan->status, 500);
    EXPECT_EQ(bodyText(*orphan), "failed to acquire webview reference");

    // With an unreadable callback id, the failure is a plain-text 500 rather than an error answer
    // in JSON.
    platform::HttpResponse malformed = answer("greet", "{}", {{"Ipc-Callback", "x"}});
    EXPECT_EQ(malformed.status, 500);
    EXPECT_EQ(header(malformed, "Content-Type"), "text/plain");
    EXPECT_EQ(bodyText(malformed), "Ipc-Callback header value must be a decimal unsigned 32-bit number");

    // Every one of these early refusals still carries the CORS headers.
    for (const auto* response : {&*preflight, &*get.response, &*orphan, &malformed}) {
        EXPECT_EQ(header(*response, "Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(header(*response, "Access-Control-Expose-Headers"), "Ipc-Response");
    }
}

TEST_F(BridgeTest, AnswersCarryTheirKindTypeAndCorsHeaders) {
    platform::HttpResponse ok = answer("greet", R"({"name":"Ana"})");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(header(ok, "Ipc-Response"), "ok");
    EXPECT_EQ(header(ok, "Content-Type"), "application/json");
    EXPECT_EQ(bodyText(ok), "\"Hello, Ana!\"");

    // An empty body reads like missing arguments. Errors are told apart by the Ipc-Response
    // header, not the HTTP status, which stays 200.
    platform::HttpResponse failed = answer("greet", "");
    EXPECT_EQ(failed.status, 200);
    EXPECT_EQ(header(failed, "Content-Type"), "application/json");
    EXPECT_EQ(outcome(failed), "error: invalid args `name` for command `greet`: command greet missing required key name");

    platform::HttpResponse raw = answer("bytes");
    EXPECT_EQ(header(raw, "Ipc-Response"), "ok");
    EXPECT_EQ(header(raw, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(raw.body, (std::vector<std::uint8_t>{0, 1, 255}));

    // An answer already written as JSON text goes out as it stands.
    platform::HttpResponse text = answer("text");
    EXPECT_EQ(header(text, "Ipc-Response"), "ok");
    EXPECT_EQ(header(text, "Content-Type"), "application/json");
    EXPECT_EQ(bodyText(text), R"([{"id":1,"name":"Ana \u00eb"}])");

    for (const auto* response : {&ok, &failed, &raw, &text}) {
        EXPECT_EQ(header(*response, "Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(header(*response, "Access-Control-Expose-Headers"), "Ipc-Response");
        // None of these answers is large enough to be compressed.
        EXPECT_EQ(header(*response, "Content-Encoding"), "<absent>");
    }
    EXPECT_EQ(outcome(answer("explode")), "error: exploded");
    // A failed request would make the page send the call again; an error answer does not.
    EXPECT_EQ(outcome(answer("forget")), "error: the command ended without an answer");
}

// The body of a gzip answer, unpacked.
static std::string gunzip(const std::vector<std::uint8_t>& packed) {
    z_stream stream{};
    // In zlib, 15 + 16 means the largest window plus a gzip header and trailer only.
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    std::string text;
    char piece[1 << 16];
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    int state = Z_OK;
    // Z_OK means more output may follow. Any other state ends the loop, and only Z_STREAM_END
    // counts as a success.
    while (state == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        state = inflate(&stream, Z_NO_FLUSH);
        text.append(piece, sizeof piece - stream.avail_out);
    }
    EXPECT_EQ(state, Z_STREAM_END);
    // No input may be left over after the gzip data ends.
    EXPECT_EQ(stream.avail_in, 0u);
    inflateEnd(&stream);
    return text;
}

TEST_F(BridgeTest, LargeJsonAnswersTravelGzipCompressedAndUnpackToTheSameText) {
    // Just below and at the size from which an answer is compressed, and far above it.
    const std::string row = R"({"name":"Ana \u00eb \"\u010d\"\n","none":null,"real":1.5,"blob":[0,255]})";
    // The threshold is 64 KiB: 65535 bytes must stay plain, while 65536 and 3,000,000 bytes must
    // be compressed.
    for (std::size_t length : {std::size_t{64 * 1024 - 1}, std::size_t{64 * 1024}, std::size_t{3'000'000}}) {
        SCOPED_TRACE(length);
        // ["…",…] of JSON text exactly `length` bytes long.
        std::string filler(length - 4, 'x');
        Json value = Json::array({Json(filler)});
        const std::string expected = value.dump();
        ASSERT_EQ(expected.size(), length);
        // The request body is the value wrapped in {"value":…}. Only the answer's size decides
        // compression.
        platform::HttpResponse answered = answer("echo", Json{{"value", value}}.dump());
        EXPECT_EQ(header(answered, "Ipc-Response"), "ok");
        EXPECT_EQ(header(answered, "Content-Type"), "application/json");
        if (length < 64 * 1024) {
            EXPECT_EQ(header(answered, "Content-Encoding"), "<absent>");
            EXPECT_EQ(bodyText(answered), expected);
            continue;
        }
        EXPECT_EQ(header(answered, "Content-Encoding"), "gzip");
        // The page may read the encoding only when it is exposed to it.
        EXPECT_EQ(header(answered, "Access-Control-Expose-Headers"), "Ipc-Response, Content-Encoding");
        // A run of one repeated letter compresses far below a tenth of its size.
        EXPECT_LT(answered.body.size(), length / 10);
        EXPECT_EQ(gunzip(answered.body), expected);
    }
    // Text with any characters comes back byte for byte, also text that hardly compresses, and
    // text long enough to be packed in pieces at once (each piece different, so that pieces out
    // of order or cut at the wrong place would show).
    auto mixed = [&row](std::size_t size) {
        std::string text;
        // Each row is followed by its counter, so no two rows are alike. The rows hold escapes,
        // quotes and non-ASCII escapes.
        for (int i = 0; text.size() < size; ++i) text += row + std::to_string(i);
        return text;
    };
    auto scattered = [](std::size_t size) {
        std::string text;
        std::uint32_t seed = 7;
        while (text.size() < size) {
            // A linear congruential step that wraps modulo 2^32. The top byte, reduced mod 95,
            // picks a printable ASCII character from space to tilde, including quotes and
            // backslashes.
            seed = seed * 1664525u + 1013904223u;
            text += static_cast<char>(' ' + (seed >> 24) % 95);
        }
        return text;
    };
    // Sizes range from 200 KB to 20 MB, with both text that compresses well and text that barely
    // does.
    for (const std::string& text : {mixed(200'000), scattered(300'000), mixed(20'000'000), scattered(9'000'000)}) {
        SCOPED_TRACE(text.size());
        platform::HttpResponse answered = answer("echo", Json{{"value", text}}.dump());
        EXPECT_EQ(header(answered, "Content-Encoding"), "gzip");
        // The echo answers a JSON string, so the expected text is the string re-escaped by dump.
        EXPECT_EQ(gunzip(answered.body), Json(text).dump());
    }
}

// Everything written into `body` until its end.
static std::vector<std::uint8_t> readToEnd(BodyStream& body) {
    std::vector<std::uint8_t> all;
    std::uint8_t piece[3000];
    while (std::size_t read = body.read(piece, sizeof piece)) all.insert(all.end(), piece, piece + read);
    return all;
}

TEST(GzipBodyWriterTest, WrittenPieceByPieceUnpacksToTheSameTextWhileAReaderTakesItAsItComes) {
    auto scattered = [](std::size_t size) {
        std::string text;
        std::uint32_t seed = 11;
        while (text.size() < size) {
            seed = seed * 1664525u + 1013904223u;
            text += static_cast<char>(' ' + (seed >> 24) % 95);
        }
        return text;
    };
    std::string mixed;
    for (int i = 0; mixed.size() < 3'000'000; ++i) mixed += R"({"name":"Ana \u00eb \"\u010d\"\n","n":)" + std::to_string(i) + "},";
    // Empty, one small piece, pieces around the flush size, text that hardly compresses; a
    // reader that holds less than the whole body makes the writer wait for it.
    for (const std::string& text : {std::string(), std::string("[1]"), mixed, scattered(GzipBodyWriter::kFlushEvery * 3 + 5)}) {
        SCOPED_TRACE(text.size());
        auto body = std::make_shared<BodyStream>(4096);
        std::vector<std::uint8_t> packed;
        // The reader starts before writing, so a writer that waits for room in the 4096-byte body
        // can always go on.
        std::thread reader([&] { packed = readToEnd(*body); });
        GzipBodyWriter writer(body);
        ASSERT_TRUE(writer.ready());
        // Piece sizes run 1, 4, 13, 40, 121, … 29524, then wrap to 18572 modulo 70001, which gives
        // very uneven cuts. The empty text writes nothing and only calls finish.
        for (std::size_t at = 0, step = 1; at < text.size(); at += step, step = step * 3 % 70'001 + 1)
            ASSERT_TRUE(writer.write(std::string_view(text).substr(at, step)));
        EXPECT_TRUE(writer.finish());
        reader.join();
        // After finish and the reader's end, the body reports itself closed.
        EXPECT_TRUE(body->closed());
        EXPECT_EQ(gunzip(packed), text);
    }
    // A reader that has gone: the writer learns it and stops waiting for room.
    auto body = std::make_shared<BodyStream>(16);
    GzipBodyWriter writer(body);
    std::thread cancel([&] {
        std::this_thread::sleep_for(20ms);
        body->cancel();
    });
    bool wanted = true;
    // This stops at the first write that reports false, and tries at most 100 writes.
    for (int i = 0; i < 100 && wanted; ++i) wanted = writer.write(scattered(GzipBodyWriter::kFlushEvery));
    cancel.join();
    // The cancel must make a write return false rather than block for ever.
    EXPECT_FALSE(wanted);
}

TEST_F(BridgeTest, AStreamedAnswerGoesOnlyToARequestThatTakesIt) {
    platform::HttpResponse streamed = answer("stream");
    EXPECT_EQ(header(streamed, "Ipc-Response"), "ok");
    EXPECT_EQ(header(streamed, "Content-Type"), "application/json");
    EXPECT_EQ(header(streamed, "Content-Encoding"), "gzip");
    EXPECT_EQ(header(streamed, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(header(streamed, "Access-Control-Expose-Headers"), "Ipc-Response, Content-Encoding");
    ASSERT_TRUE(streamed.stream);
    // The answer is carried by the stream; the body itself stays empty.
    EXPECT_TRUE(streamed.body.empty());
    // The streamed text keeps the newlines written in pieces by the command.
    EXPECT_EQ(gunzip(readToEnd(*streamed.stream)), "[1\n,2\n]");
    // A page message gets the whole text, and so does a request of the test build that asks
    // for a plain answer.
    if constexpr (config::build::kTestSeams) {
        platform::HttpResponse plain = answer("stream", "{}", {{"Sanelo-Test-Plain-Answer", "1"}});
        EXPECT_FALSE(plain.stream);
        EXPECT_EQ(bodyText(plain), "[1,2]");
    }
    message("stream", Json::object());
    // The page-message path gets the whole text inline, with no gzip.
    ui.runUntil([&] { return view->scripts.size() == 1; });
    ASSERT_EQ(view->scripts.size(), 1u);
    EXPECT_EQ(view->scripts[0], "window.__SHELL_INTERNALS__.runCallback(11,[1,2]);");
}

// Each case is an origin plus a command name, with the exact text the page must see.
TEST_F(BridgeTest, AccessCheckAndRoutingTexts) {
    struct Case {
        std::string key;
        std::string origin;
        std::string expected;
    } cases[] = {
        {"plugin:sql|drop_everything", "shell://localhost", "error: Command plugin:sql|drop_everything not allowed by ACL"},
        {"plugin:SQL|execute", "shell://localhost", "error: Command plugin:SQL|execute not allowed by ACL"},
        {"plugin:sql|execute", "https://example.com", "error: Command plugin:sql|execute not allowed by ACL"},
        {"plugin:sql|execute", "shell://localhost.example.com", "error: Command plugin:sql|execute not allowed by ACL"},
        {"plugin:sql|close", "shell://localhost", "error: Command close not found"},
        {"plugin:tray|new", "shell://localhost", "error: plugin tray not found"},
        {"nothing", "shell://localhost", "error: Command nothing not found"},
        {"greet", "https://example.com", "error: invalid args `name` for command `greet`: command greet missing required key name"},
        {"plugin:sql|execute", "shell://localhost", "ok: \"executed\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " from " + c.origin);
        EXPECT_EQ(outcome(answer(c.key, "{}", {}, c.origin)), c.expected);
    }
    // Only the last, allowed call reached the group.
    EXPECT_EQ(ran, std::vector<std::string>{"execute"});
}

TEST_F(BridgeTest, WrongInvokeKeyGetsNoAnswerOnEitherTransport) {
    // Stderr is captured to count the log lines and to check that no key appears in them.
    testing::internal::CaptureStderr();
    Sent sent = post("plugin:sql|execute", "{}", {{"Ipc-Invoke-Key", "wrong-key-wrong-key!"}}, "shell://localhost",
                     "POST", 100ms);
    message("plugin:sql|execute", Json::object(), "also-wrong");
    // The condition is always false, so this simply runs queued work for 200 ms.
    ui.runUntil([] { return false; }, 200ms);
    const std::string stderrText = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(sent.response);
    // The reply must still be held, so the request is left hanging rather than failed.
    EXPECT_TRUE(*sent.replyAlive) << "the request must stay unanswered, not fail";
    EXPECT_TRUE(view->scripts.empty());
    EXPECT_TRUE(ran.empty());
    // One log line per transport: the HTTP request and the page message.
    EXPECT_EQ(std::count(stderrText.begin(), stderrText.end(), '\n'), 2) << stderrText;
    EXPECT_NE(stderrText.find("invoke key mismatch"), std::string::npos);
    for (const char* key : {kKey, "wrong-key-wrong-key!", "also-wrong"})
        EXPECT_EQ(stderrText.find(key), std::string::npos) << "a key reached the log";
}

TEST_F(BridgeTest, SyncCommandsAnswerAtOnceAndAsyncOnesRunOnTheCommandRuntime) {
    std::optional<platform::HttpResponse> sync;
    // The percent-encoded path decodes to plugin:sql|execute. There is no Content-Type header and
    // the body is empty.
    platform::HttpRequest request{"POST", "ipc://localhost/plugin%3Asql%7Cexecute",
                                  {{"Ipc-Invoke-Key", kKey}, {"Origin", "shell://localhost"}, {"Ipc-Callback", "1"}, {"Ipc-Error", "2"}},
                                  {}};
    bridge->handleIpcRequest(request, view, [&](platform::HttpResponse r) { sync = std::move(r); });
    // Checked without running the UI queue.
    EXPECT_TRUE(sync) << "a synchronous command answers before the handler returns";

    std::optional<std::thread::id> answeredOn;
    std::optional<platform::HttpResponse> async;
    request.url = "ipc://localhost/plugin%3Asql%7Cselect";
    bridge->handleIpcRequest(request, view, [&](platform::HttpResponse r) {
        answeredOn = std::this_thread::get_id();
        async = std::move(r);
    });
    // The async answer arrives only after work posted to the UI thread runs.
    ASSERT_TRUE(ui.runUntil([&] { return async.has_value(); }));
    EXPECT_EQ(outcome(*async), "ok: true") << "ran off the UI thread";
    EXPECT_EQ(answeredOn, uiThread) << "answered on the UI thread";
}

TEST_F(BridgeTest, TheWebViewsRequestIsReleasedOnTheUiThreadAfterItsAnswer) {
    // The command's worker keeps the last copy of the responder after the answer.
    Sent sent = post("linger");
    // Read right after the answer, while the worker still blocks holding its responder copy. A
    // value of 1 means the bridge released the web view's reply on the UI thread without waiting
    // for that copy.
    const int releasedOnUi = sent.replyReleasedOnUi->load();
    {
        std::lock_guard lock(lingerMutex);
        lingerDone = true;
    }
    // Lets the worker return so that it does not block runtime shutdown in the destructor.
    lingerRelease.notify_all();
    ASSERT_TRUE(sent.response);
    EXPECT_EQ(outcome(*sent.response), "ok: \"answered\"");
    EXPECT_EQ(releasedOnUi, 1) << "the reply outlived its answer, to be released by the worker";
}

TEST_F(BridgeTest, GroupsReceiveTheirEffectiveScope) {
    Json fs = Json::parse(bodyText(answer("plugin%3Afs%7Cwrite_file")));
    // These lists come from the main capability's grant for the fs group.
    EXPECT_EQ(fs["allow"], Json::parse(R"([{"path":"$TEMP"},{"path":"$TEMP/**"}])"));
    EXPECT_EQ(fs["deny"], Json::array());
    Json opener = Json::parse(bodyText(answer("plugin%3Aopener%7Copen_url")));
    EXPECT_EQ(opener["allow"], Json::parse(R"([{"url":"file://**"},{"url":"https://**"},{"url":"http://**"},
        {"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
}

TEST_F(BridgeTest, PageMessagesAnswerThroughScripts) {
    message("greet", {{"name", "Ana"}});
    message("greet", Json::object());
    message("bytes", Json::object());
    // Waiting for the first three scripts fixes the async "text" answer at index 3.
    ui.runUntil([&] { return view->scripts.size() == 3; });
    message("text", Json::object());
    ui.runUntil([&] { return view->scripts.size() == 4; });
    ASSERT_EQ(view->scripts.size(), 4u);
    // Success uses callback 11, and the missing-argument error uses callback 12.
    EXPECT_EQ(runCallbackOf(view->scripts[0]), std::make_pair(11u, Json("Hello, Ana!")));
    EXPECT_EQ(runCallbackOf(view->scripts[1]),
              std::make_pair(12u, Json("invalid args `name` for command `greet`: command greet missing required key name")));
    // Bytes reach the page as an ArrayBuffer built from a Uint8Array.
    EXPECT_EQ(view->scripts[2], "window.__SHELL_INTERNALS__.runCallback(11,new Uint8Array([0,1,255]).buffer);");
    EXPECT_EQ(view->scripts[3], R"(window.__SHELL_INTERNALS__.runCallback(11,[{"id":1,"name":"Ana \u00eb"}]);)");

    // The origin of a message is the address of the page that sent it.
    view->scripts.clear();
    view->url = "https://example.com/page.html";
    message("plugin:sql|execute", Json::object());
    // Checked without running the UI queue: the refusal script is written at once.
    ASSERT_EQ(view->scripts.size(), 1u);
    EXPECT_EQ(runCallbackOf(view->scripts[0]),
              std::make_pair(12u, Json("Command plugin:sql|execute not allowed by ACL")));
    EXPECT_TRUE(ran.empty());
}

TEST_F(BridgeTest, ArgumentsNestedBeyondTheLimitAreRefusedOnBothTransports) {
    // Written as text: building such values with the JSON library would itself recurse.
    auto nested = [](int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); };
    const std::string refused = "error: invalid args `value` for command `echo`: nested deeper than " +
                                std::to_string(kMaxArgumentDepth) + " levels";
    struct Case {
        int depth;
        bool accepted;
    } cases[] = {{10, true}, {kMaxArgumentDepth, true}, {kMaxArgumentDepth + 1, false}, {100'000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const std::string value = nested(c.depth);
        const std::string expected = c.accepted ? "ok: " + value : refused;
        // The deep argument comes first and a plain one after it, as a page may order them.
        EXPECT_EQ(outcome(answer("echo", R"({"value":)" + value + R"(,"name":"Ana"})")), expected);

        view->scripts.clear();
        // The raw message text is built by hand for the same reason as the nested value.
        bridge->handlePageMessage(R"({"cmd":"echo","callback":11,"error":12,"payload":{"value":)" + value +
                                      R"(},"__SHELL_INVOKE_KEY__":")" + kKey + R"("})",
                                  view->url, view);
        ASSERT_TRUE(ui.runUntil([&] { return !view->scripts.empty(); }));
        auto [id, answered] = runCallbackOf(view->scripts[0]);
        EXPECT_EQ(id, c.accepted ? 11u : 12u);
        // Accepted values come back unchanged through callback 11, and refusals through callback
        // 12 with the same text as over HTTP.
        EXPECT_EQ(c.accepted ? "ok: " + answered.dump() : "error: " + answered.get<std::string>(), expected);
    }
    // A too-deep body is a request like any other: a wrong key still drops it unanswered.
    testing::internal::CaptureStderr();
    Sent dropped = post("echo", R"({"value":)" + nested(100'000) + "}", {{"Ipc-Invoke-Key", "wrong-key-wrong-key!"}},
                        "shell://localhost", "POST", 100ms);
    // The captured log is discarded; it only keeps the mismatch line out of the test output.
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(dropped.response);
}

TEST_F(BridgeTest, ChannelMessagesArriveIndexedThenTheEnd) {
    // "__CHANNEL__:77" names callback 77 for every channel script.
    ASSERT_EQ(outcome(answer("emit", R"({"onEvent":"__CHANNEL__:77","messages":["a",{"b":1},null]})")), "ok: null");
    // Three messages plus the end entry make four scripts.
    ui.runUntil([&] { return view->scripts.size() == 4; });
    std::vector<std::pair<std::uint32_t, Json>> delivered;
    for (const std::string& script : view->scripts) delivered.push_back(runCallbackOf(script));
    EXPECT_EQ(delivered, (std::vector<std::pair<std::uint32_t, Json>>{
                             {77, {{"message", "a"}, {"index", 0}}},
                             {77, {{"message", {{"b", 1}}}, {"index", 1}}},
                             {77, {{"message", nullptr}, {"index", 2}}},
                             {77, {{"end", true}, {"index", 3}}},
                         }));
}

TEST_F(BridgeTest, LargeChannelValuesAreParkedForTheFetch) {
    // Sizes of the JSON text: a string of n characters is n + 2 bytes with its quotes.
    const Json below = std::string(8189, 'x'), at = std::string(8190, 'y'), big = std::string(10000, 'z');
    Json args{{"onEvent", "__CHANNEL__:5"}, {"messages", {below, at, big}}, {"rawSizes", {1023, 1024}}};
    ASSERT_EQ(outcome(answer("emit", args.dump())), "ok: null");
    ui.runUntil([&] { return view->scripts.size() == 6; });
    // The six scripts are: inline, parked, parked, inline raw, parked raw, and the end entry.
    ASSERT_EQ(view->scripts.size(), 6u);

    EXPECT_EQ(runCallbackOf(view->scripts[0]).second, (Json{{"message", below}, {"index", 0}}));
    std::vector<std::string> dataIds;
    // Indexes 1, 2 and 4 are the parked values; each script tells the page to fetch by id.
    for (int i : {1, 2, 4}) {
        const std::string& script = view->scripts[static_cast<std::size_t>(i)];
        SCOPED_TRACE(script.substr(0, 160));
        EXPECT_NE(script.find("plugin:__SHELL_CHANNEL__|fetch"), std::string::npos);
        EXPECT_NE(script.find("index:" + std::to_string(i) + "}"), std::string::npos);
        EXPECT_NE(script.find("s.runCallback(5,"), std::string::npos);
        // 18 is the length of "\"Ipc-Channel-Id\":\"", so the id starts just after it and runs to
        // the next quote.
        const std::size_t at = script.find("\"Ipc-Channel-Id\":\"") + 18;
        dataIds.push_back(script.substr(at, script.find('"', at) - at));
    }
    EXPECT_NE(view->scripts[3].find("new Uint8Array([7,7,"), std::string::npos);
    EXPECT_NE(view->scripts[3].find("]).buffer,\"index\":3}"), std::string::npos);
    EXPECT_EQ(runCallbackOf(view->scripts[5]).second, (Json{{"end", true}, {"index", 5}}));

    // The fetch answers each parked value once, even to a page the shell did not serve.
    EXPECT_EQ(Json::parse(bodyText(answer("plugin%3A__SHELL_CHANNEL__%7Cfetch", "{}", {{"Ipc-Channel-Id", dataIds[0]}}))), at);
    EXPECT_EQ(Json::parse(bodyText(answer("plugin%3A__SHELL_CHANNEL__%7Cfetch", "{}", {{"Ipc-Channel-Id", dataIds[1]}},
                                          "https://example.com"))),
              big);
    platform::HttpResponse raw = answer("plugin%3A__SHELL_CHANNEL__%7Cfetch", "{}", {{"Ipc-Channel-Id", dataIds[2]}});
    EXPECT_EQ(header(raw, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(raw.body, std::vector<std::uint8_t>(1024, 7));
    // A fetched value is removed, so a second fetch with the same id fails.
    EXPECT_EQ(outcome(answer("plugin%3A__SHELL_CHANNEL__%7Cfetch", "{}", {{"Ipc-Channel-Id", dataIds[0]}})),
              "error: no channel data is waiting under id " + dataIds[0]);
    EXPECT_EQ(outcome(answer("plugin%3A__SHELL_CHANNEL__%7Cfetch")), "error: missing Ipc-Channel-Id header");
}

TEST_F(BridgeTest, ChannelDataThePageNeverFetchesIsBoundedPerChannelAndInAll) {
    const std::size_t perChannel = ParkingLimits{}.perChannel;
    Json args{{"onEvent", "__CHANNEL__:9"}, {"messages", Json::array()}};
    // Two messages past the per-channel limit, each 10002 bytes as JSON, so all of them would be
    // parked.
    for (std::size_t i = 0; i < perChannel + 2; ++i) args["messages"].push_back(std::string(10000, 'p'));
    ASSERT_EQ(outcome(answer("emit", args.dump())), "ok: null");
    ui.runUntil([&] { return view->scripts.size() == perChannel + 3; });
    // The first perChannel messages become fetch scripts, each of the two extra ones becomes a
    // console.error script, and the end entry still follows.
    ASSERT_EQ(view->scripts.size(), perChannel + 3);
    const auto fetches = std::count_if(view->scripts.begin(), view->scripts.end(), [](const std::string& script) {
        return script.find("plugin:__SHELL_CHANNEL__|fetch") != std::string::npos;
    });
    EXPECT_EQ(static_cast<std::size_t>(fetches), perChannel);
    EXPECT_EQ(view->scripts[perChannel], "console.error(\"channel data was dropped: the page has not fetched " +
                                             std::to_string(perChannel) + " values of this channel yet\");");

    // The limits themselves: per channel, in all, and room made again by a fetch.
    ParkedChannelData parked(ParkingLimits{2, 100});
    // Two values of 40 bytes on channel 1 make 80 bytes pending.
    auto a1 = parked.park(1, Answer{Json(1)}, 40), a2 = parked.park(1, Answer{Json(2)}, 40);
    ASSERT_TRUE(a1 && a2);
    // Refused by the count limit, even though the value is only 1 byte.
    EXPECT_EQ(parked.park(1, Answer{Json(3)}, 1).error(),
              "channel data was dropped: the page has not fetched 2 values of this channel yet");
    // 80 + 21 = 101 exceeds 100, so this is refused by the total even on a fresh channel.
    EXPECT_EQ(parked.park(2, Answer{Json(4)}, 21).error(),
              "channel data was dropped: the page has not fetched 80 bytes of channel data yet");
    // 80 + 20 = 100 is accepted, so a total equal to the limit fits.
    auto b1 = parked.park(2, Answer{Json(5)}, 20);
    ASSERT_TRUE(b1);
    EXPECT_EQ(std::get<Json>(parked.take(*a1).value()), Json(1));
    // Taking a1 freed one slot on channel 1 and 40 bytes, so 60 + 40 fits again.
    EXPECT_TRUE(parked.park(1, Answer{Json(6)}, 40));
    EXPECT_EQ(std::get<Json>(parked.take(*b1).value()), Json(5));
    // A taken value cannot be taken twice.
    EXPECT_FALSE(parked.take(*b1));
}

TEST_F(BridgeTest, ResourcesAreClosedByIdAndReleasedAtExit) {
    // Each check parks a new Tracked and answers its id as JSON, which is used as text in the
    // close bodies.
    const std::string rid = bodyText(answer("plugin%3Aupdater%7Ccheck"));
    const std::string other = bodyText(answer("plugin%3Aupdater%7Ccheck"));
    EXPECT_NE(rid, other);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(outcome(answer("plugin%3Aresources%7Cclose", "{\"rid\":" + rid + "}")), "ok: null");
    // Closing by id destroys that resource at once.
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(outcome(answer("plugin%3Aresources%7Cclose", "{\"rid\":" + rid + "}")), "error: no resource with id " + rid);
    EXPECT_EQ(outcome(answer("plugin%3Aresources%7Cclose", "{}")),
              "error: invalid args `rid` for command `close`: command close missing required key rid");
    // Destroys every resource still held, here the second one.
    bridge->releaseResources();
    EXPECT_EQ(alive, 0);
}

TEST_F(BridgeTest, PageScriptsHoldTheRunValuesInOrder) {
    std::vector<std::string> scripts = bridge->pageScripts();
    // The scripts are, in order: the internals object, the invoke setup with key and base, the
    // window label, and the invoke definition.
    ASSERT_EQ(scripts.size(), 4u);
    EXPECT_NE(scripts[0].find("Object.defineProperty(window, '__SHELL_INTERNALS__'"), std::string::npos);
    EXPECT_NE(scripts[0].find("sep: \"/\", delimiter: \":\""), std::string::npos);
    EXPECT_NE(scripts[1].find("const invokeKey = \"" + std::string(kKey) + "\";"), std::string::npos);
    EXPECT_NE(scripts[1].find("const ipcBase = \"ipc://localhost/\";"), std::string::npos);
    EXPECT_NE(scripts[2].find("label: \"main\""), std::string::npos);
    EXPECT_NE(scripts[3].find("define('invoke', invoke);"), std::string::npos);
    // Only script 1 may contain the key.
    for (std::size_t i : {0u, 2u, 3u}) EXPECT_EQ(scripts[i].find(kKey), std::string::npos) << "script " << i;
    for (const std::string& script : scripts) EXPECT_EQ(script.find("__SANELO_"), std::string::npos);
}

TEST(InvokeKey, TwentyZ85CharactersNewEachTime) {
    // libsodium must be initialised before keys are made; a negative result means it failed.
    ASSERT_GE(sodium_init(), 0);
    // 85 characters. In Z85, 20 characters encode 16 bytes.
    const std::string alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::set<std::string> keys;
    for (int i = 0; i < 8; ++i) {
        std::string key = makeInvokeKey();
        EXPECT_EQ(key.size(), 20u);
        EXPECT_EQ(key.find_first_not_of(alphabet), std::string::npos) << key;
        keys.insert(key);
    }
    // All eight keys differ.
    EXPECT_EQ(keys.size(), 8u);
}

}  // namespace
}  // namespace sanelo::ipc
