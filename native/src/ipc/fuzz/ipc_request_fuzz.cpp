// libFuzzer target: bridge-scheme requests and page messages through parsing and dispatch.
// Besides crashes and hangs it checks that nothing is answered, and no command runs, for a
// call that does not carry the run's invoke key.
//
// Input: byte 0 chooses the transport (even: request, odd: page message); byte 1 switches on
// well-formed parts (bit 0 the right key, bit 1 a local Origin, bit 2 the callback headers,
// bit 3 a JSON content type) so the fuzzer reaches dispatch quickly. For a request the rest is
// "method\npath\nName: value\n...\n\nbody"; for a message it is the message text.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "ipc/bridge.hpp"
#include "ipc/request.hpp"

namespace {

using namespace sanelo;

constexpr const char* kKey = "0123456789abcdefghij";

// Thread contract: thread-safe.
class InlineUi final : public platform::UiThread {
public:
    void post(std::function<void()> work) override { work(); }
};

// Thread contract: thread-safe (counts only).
class CountingView final : public platform::WebView {
public:
    const std::string& label() const override { return label_; }
    const std::string& windowLabel() const override { return label_; }
    void evaluateScript(const std::string&) override { ++scripts; }
    std::string currentUrl() const override { return "shell://localhost/index.html"; }
    std::atomic<std::uint64_t> scripts{0};

private:
    std::string label_ = "main";
};

// Runs of the world's commands, all synchronous, so a count taken around one call is exact.
std::atomic<std::uint64_t> commandRuns{0};

struct NoArgs {};

// The bridge and what it serves, shared by every input.
// Thread contract: used by the fuzzing thread; command-runtime tasks touch only the bridge.
struct World {
    config::AppContext context;
    Runtimes runtimes{std::make_unique<Runtime>(1)};
    InlineUi ui;
    std::vector<CommandGroup> groups;
    ipc::CommandTable appCommands;
    std::unique_ptr<ipc::Bridge> bridge;

    World() {
        context.config.windows.push_back(config::WindowConfig{});
        context.accessGrant = config::resolveAccessGrant({config::mainCapability()});
        auto counted = [](ipc::Execution execution) {
            return ipc::simpleCommand<NoArgs>(
                execution, [](const ipc::ArgReader&) -> std::expected<NoArgs, std::string> { return NoArgs{}; },
                [](NoArgs, ipc::CommandContext&) -> ipc::Outcome {
                    ++commandRuns;
                    return ipc::Json(nullptr);
                });
        };
        CommandGroup sql;
        sql.name = "sql";
        sql.commands.emplace("execute", counted(ipc::Execution::Sync));
        groups.push_back(std::move(sql));
        appCommands.emplace("greet", ipc::simpleCommand<std::string>(
                                         ipc::Execution::Sync,
                                         [](const ipc::ArgReader& args) { return args.required<std::string>("name"); },
                                         [](std::string name, ipc::CommandContext&) -> ipc::Outcome {
                                             ++commandRuns;
                                             return ipc::Json(name);
                                         }));
        // Copies its argument and writes it out, as handlers do: both recurse once per level.
        appCommands.emplace("echo", ipc::simpleCommand<ipc::Json>(
                                        ipc::Execution::Sync,
                                        [](const ipc::ArgReader& args) { return args.required<ipc::Json>("value"); },
                                        [](ipc::Json value, ipc::CommandContext&) -> ipc::Outcome {
                                            ++commandRuns;
                                            return ipc::Json(value.dump());
                                        }));
        bridge = std::make_unique<ipc::Bridge>(ipc::BridgeSetup{kKey, &context, &groups, &appCommands, &runtimes, &ui,
                                                                "shell://localhost", "ipc://localhost/"});
        groups.push_back(bridge->resourcesGroup());
    }
};

// Never destroyed: command-runtime threads may still be finishing when the fuzzer exits.
World& world() {
    static World* instance = new World();
    return *instance;
}

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "invariant violated: %s\n", what);
    std::abort();
}

void fuzzRequest(std::string_view input, unsigned flags) {
    platform::HttpRequest request;
    auto line = [&input]() {
        std::size_t end = input.find('\n');
        std::string_view text = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        return text;
    };
    request.method = std::string(line());
    request.url = "ipc://localhost/" + std::string(line());
    while (!input.empty()) {
        std::string_view header = line();
        if (header.empty()) break;
        std::size_t colon = header.find(':');
        std::string_view value = colon == std::string_view::npos ? std::string_view{} : header.substr(colon + 1);
        if (value.starts_with(' ')) value.remove_prefix(1);
        request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(value));
    }
    request.body.assign(input.begin(), input.end());
    if (flags & 1) request.headers.emplace_back("Ipc-Invoke-Key", kKey);
    if (flags & 2) request.headers.emplace_back("Origin", "shell://localhost");
    if (flags & 4) {
        request.headers.emplace_back("Ipc-Callback", "1");
        request.headers.emplace_back("Ipc-Error", "2");
    }
    if (flags & 8) request.headers.emplace_back("Content-Type", "application/json");

    const ipc::Headers headers = ipc::lowerCaseHeaders(request.headers);
    auto key = headers.find("ipc-invoke-key");
    const bool keyed = key != headers.end() && key->second == kKey;

    World& w = world();
    auto view = std::make_shared<CountingView>();
    const std::uint64_t runsBefore = commandRuns.load();
    auto answered = std::make_shared<std::atomic<int>>(0);
    auto dispatched = std::make_shared<std::atomic<bool>>(false);
    w.bridge->handleIpcRequest(std::move(request), view, [answered, dispatched](platform::HttpResponse response) {
        if (answered->fetch_add(1) != 0) violated("a request was answered twice");
        for (const auto& [name, value] : response.headers)
            if (name == "Ipc-Response") dispatched->store(true);
    });
    if (!keyed && dispatched->load()) violated("a call without the run's key was answered");
    if (!keyed && commandRuns.load() != runsBefore) violated("a command ran without the run's key");
}

void fuzzMessage(std::string_view input, unsigned flags) {
    std::string message(input);
    // With the key switch on, give a JSON object the run's key so dispatch is reached.
    if ((flags & 1) && message.starts_with('{')) message.insert(1, std::string("\"__SHELL_INVOKE_KEY__\":\"") + kKey + "\",");
    auto call = ipc::parsePageMessage(message, "shell://localhost/index.html");
    const bool keyed = call && call->invokeKey == kKey;

    World& w = world();
    // A view of its own, so scripts of earlier calls still running cannot reach it.
    auto view = std::make_shared<CountingView>();
    const std::uint64_t runsBefore = commandRuns.load();
    w.bridge->handlePageMessage(message, (flags & 2) ? "shell://localhost/index.html" : "https://example.com/",
                                view);
    if (!keyed && view->scripts.load() != 0) violated("a message without the run's key was answered");
    if (!keyed && commandRuns.load() != runsBefore) violated("a command ran without the run's key");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 2), size - 2);
    if (data[0] % 2 == 0) fuzzRequest(input, data[1]);
    else fuzzMessage(input, data[1]);
    return 0;
}
