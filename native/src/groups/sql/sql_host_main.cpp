// The data-layer test host: runs the real sql group and speaks one JSON object per line.
// In:  {"id": n, "cmd": "plugin:sql|execute", "args": {...}}
// Out: {"id": n, "ok": <answer>} or {"id": n, "error": "<text>"}, in the order answers settle.
// Arguments go through the same ArgReader and CommandSpec path as the bridge's. At the end
// of input the host waits for the answers still due, runs the group's exit hook and exits 0.
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "config/app_context.hpp"
#include "groups/sql/sql_group.hpp"

namespace {

using sanelo::ipc::Json;
namespace platform = sanelo::platform;
namespace ipc = sanelo::ipc;

// The roaming application-data folder as the desktop defines it: XDG_CONFIG_HOME, else
// $HOME/.config. Thread contract: thread-safe (reads the environment once).
class EnvironmentFolders final : public platform::KnownFolders {
public:
    EnvironmentFolders() {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        if (config && *config && std::filesystem::path(config).is_absolute()) roaming_ = config;
        else if (home && *home) roaming_ = std::filesystem::path(home) / ".config";
    }
    std::optional<std::filesystem::path> find(platform::KnownFolder folder) const override {
        if (folder == platform::KnownFolder::RoamingAppData) return roaming_;
        return std::nullopt;
    }

private:
    std::optional<std::filesystem::path> roaming_;
};

// Thread contract: thread-safe.
class InlineUiThread final : public platform::UiThread {
public:
    void post(std::function<void()> work) override { work(); }
};

// The host starts nothing and opens nothing. Thread contract: thread-safe.
class Unavailable final : public platform::Opener, public platform::Processes, public sanelo::Lifecycle {
public:
    std::vector<std::string> currentArguments() const override { return {}; }
    // The host ends at the end of its input, never on request.
    void requestExit() override {}
    void requestRestart() override {}
    std::expected<void, std::string> open(const std::string&) override {
        return std::unexpected(std::string("not available in the SQL test host"));
    }
    std::expected<void, std::string> spawnDetached(const std::string&, const std::vector<std::string>&) override {
        return std::unexpected(std::string("not available in the SQL test host"));
    }
    std::expected<std::filesystem::path, std::string> currentExecutable() const override {
        return std::unexpected(std::string("not available in the SQL test host"));
    }
};

// Writes one answer per line and counts the answers still due.
// Thread contract: thread-safe.
class AnswerWriter {
public:
    void expect() {
        std::lock_guard lock(mutex_);
        ++due_;
    }
    void write(const Json& id, const ipc::Outcome& outcome, bool wasDue = true) {
        Json line = Json::object();
        line["id"] = id;
        const ipc::JsonText* answerText = outcome ? std::get_if<ipc::JsonText>(&*outcome) : nullptr;
        if (!outcome) {
            line["error"] = outcome.error();
        } else if (const Json* value = std::get_if<Json>(&*outcome)) {
            line["ok"] = *value;
        } else if (!answerText) {
            line["ok"] = std::get<ipc::Bytes>(*outcome);
        }
        std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
        // An answer written as JSON text goes into the line as it stands (it holds no newline).
        if (answerText) text.insert(text.size() - 1, ",\"ok\":" + answerText->text);
        std::lock_guard lock(mutex_);
        std::cout << text << '\n' << std::flush;
        if (wasDue && --due_ == 0) idle_.notify_all();
    }
    void waitUntilAnswered() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return due_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t due_ = 0;
};

void handle(const std::string& line, sanelo::CommandGroup& group, sanelo::Runtimes& runtimes,
            AnswerWriter& writer) {
    Json message = Json::parse(line, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        writer.write(nullptr, std::unexpected(std::string("a request must be one JSON object")), false);
        return;
    }
    const Json id = message.value("id", Json());
    const Json cmdValue = message.value("cmd", Json());
    if (!cmdValue.is_string()) {
        writer.write(id, std::unexpected(std::string("a request needs the command in `cmd`")), false);
        return;
    }
    const std::string cmd = cmdValue.get<std::string>();
    static constexpr std::string_view prefix = "plugin:sql|";
    auto command = cmd.starts_with(prefix) ? group.commands.find(cmd.substr(prefix.size())) : group.commands.end();
    if (command == group.commands.end()) {
        writer.write(id, std::unexpected("Command " + cmd + " not found"), false);
        return;
    }
    const std::string name = command->first;
    auto body = std::make_shared<ipc::Body>(message.value("args", Json::object()));
    ipc::CallSite site{"main", "main", nullptr, nullptr};
    ipc::ArgReader reader(name, *body, site);
    auto work = command->second.prepare(reader);
    if (!work) {
        writer.write(id, std::unexpected(std::move(work.error())), false);
        return;
    }
    writer.expect();
    ipc::CommandContext context{name, {}, {}, site,
                                ipc::Responder([&writer, id](ipc::Outcome outcome) { writer.write(id, outcome); })};
    if (command->second.execution == ipc::Execution::Sync) {
        (*work)(context);
        return;
    }
    runtimes.command().spawn([work = std::move(*work), context]() mutable { work(context); });
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    // Reading std::cin would otherwise flush the tied std::cout from the reading thread,
    // outside the writer's lock, while answers are being written on other threads.
    std::cin.tie(nullptr);
    EnvironmentFolders folders;
    InlineUiThread ui;
    Unavailable unavailable;
    platform::Services services{ui, folders, unavailable, unavailable};
    auto context = sanelo::config::buildAppContext(sanelo::assets::EmbeddedAssetTable{});
    sanelo::Runtimes runtimes(std::make_unique<sanelo::Runtime>(1));
    // As the program does: the first command does not wait for the command runtime to start.
    runtimes.makeCommandSoon();
    sanelo::GroupEnvironment environment{context, runtimes, services, unavailable};

    sanelo::CommandGroup group = sanelo::groups::sql::makeSqlGroup();
    if (auto ready = group.setup(environment); !ready) {
        std::cerr << "failed to initialize plugin `sql`: " << ready.error() << '\n';
        return 1;
    }
    AnswerWriter writer;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        handle(line, group, runtimes, writer);
    }
    writer.waitUntilAnswered();
    group.exit();
    runtimes.shutdown();
    return 0;
}
