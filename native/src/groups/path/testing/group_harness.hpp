// Stand-ins for the platform services and a way to call one command of a group the way the
// bridge does (parse on the calling thread, run, wait for the answer), for the group tests.
#pragma once

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ipc/command_group.hpp"

namespace sanelo::testing {

// Thread contract: configure before use; find() from any thread.
class FakeFolders final : public platform::KnownFolders {
public:
    std::map<platform::KnownFolder, std::filesystem::path> folders;
    std::optional<std::filesystem::path> find(platform::KnownFolder folder) const override {
        auto it = folders.find(folder);
        if (it == folders.end()) return std::nullopt;
        return it->second;
    }
};

// Records what it was asked to open. Thread contract: thread-safe.
class RecordingOpener final : public platform::Opener {
public:
    std::expected<void, std::string> open(const std::string& target) override {
        std::lock_guard lock(mutex_);
        opened_.push_back(target);
        if (failure_) return std::unexpected(*failure_);
        return {};
    }
    void failWith(std::string text) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(text);
    }
    std::vector<std::string> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    std::optional<std::string> failure_;
};

// Thread contract: thread-safe (stateless).
class FakeProcesses final : public platform::Processes {
public:
    std::expected<void, std::string> spawnDetached(const std::string&, const std::vector<std::string>&) override {
        return {};
    }
    std::expected<std::filesystem::path, std::string> currentExecutable() const override {
        return std::filesystem::path("/opt/sanelo/bin/sanelo");
    }
    std::vector<std::string> currentArguments() const override { return {}; }
};

// Runs posted work at once on the posting thread. Thread contract: thread-safe.
class InlineUiThread final : public platform::UiThread {
public:
    void post(std::function<void()> work) override { work(); }
};

// Thread contract: thread-safe (records nothing).
class IgnoredLifecycle final : public Lifecycle {
public:
    void requestExit() override {}
    void requestRestart() override {}
};

// Everything a group's set-up needs, owned together. Thread contract: as its members.
struct GroupTestEnvironment {
    config::AppContext context;
    Runtimes runtimes{std::make_unique<Runtime>(2)};
    FakeFolders folders;
    RecordingOpener opener;
    FakeProcesses processes;
    InlineUiThread ui;
    IgnoredLifecycle lifecycle;
    platform::Services services{ui, folders, opener, processes};
    GroupEnvironment environment{context, runtimes, services, lifecycle};

    GroupTestEnvironment() {
        context.config.identifier = "app.sanelo.test";
        context.package.version = config::SemVer{1, 8, 2, {}, {}};
    }
    ~GroupTestEnvironment() { runtimes.shutdown(); }
};

struct Call {
    std::string command;
    ipc::Body body = ipc::Json::object();
    ipc::Headers headers;
    ipc::ScopeLists scope;
    // The calling web view's resources and channels, for the commands that use them.
    ipc::CallSite site;
};

// Calls one command of `group` and waits for its answer (at most 30 seconds).
inline ipc::Outcome invoke(const CommandGroup& group, Call call) {
    auto it = group.commands.find(call.command);
    if (it == group.commands.end()) return std::unexpected("Command " + call.command + " not found");
    const ipc::CallSite site = call.site;
    ipc::ArgReader reader(call.command, call.body, site);
    auto work = it->second.prepare(reader);
    if (!work) return std::unexpected(work.error());
    auto answered = std::make_shared<std::promise<ipc::Outcome>>();
    auto answer = answered->get_future();
    ipc::CommandContext ctx{call.command, std::move(call.headers), std::move(call.scope), site,
                            ipc::Responder([answered](ipc::Outcome outcome) { answered->set_value(std::move(outcome)); })};
    (*work)(ctx);
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return std::unexpected(std::string("test harness: no answer"));
    return answer.get();
}

inline ipc::ScopeLists allowPaths(std::initializer_list<const char*> patterns) {
    ipc::ScopeLists lists;
    for (const char* p : patterns) lists.allow.push_back({{"path", p}});
    return lists;
}

inline ipc::ScopeLists allowUrls(std::initializer_list<const char*> patterns) {
    ipc::ScopeLists lists;
    for (const char* p : patterns) lists.allow.push_back({{"url", p}});
    return lists;
}

}  // namespace sanelo::testing
