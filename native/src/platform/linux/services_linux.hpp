#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "config/build_settings.hpp"
#include "platform/linux/private_temp.hpp"
#include "platform/services.hpp"

// GLib's main-loop source, declared as GLib declares it.
typedef struct _GSource GSource;

namespace sanelo::platform::linux_host {

// The check that web-view calls are made on the UI thread: compiled into test and debug
// builds, where a call from any other thread ends the program at once with a report.
#ifdef NDEBUG
inline constexpr bool kCheckUiThread = config::build::kTestSeams;
#else
inline constexpr bool kCheckUiThread = true;
#endif
// Records the calling thread as the UI thread.
void markUiThread();
// With the check compiled in: unless called on the UI thread, reports `call` and aborts.
void checkUiThread(const char* call);

// Queues work for the UI thread: the GLib main loop runs it in posting order, and while the
// loop does not run (the exit) runUntil() runs it. Work never runs inside post(), also not
// when no thread owns the main context.
// Thread contract: construct and destroy on the UI thread; post() from any thread; runUntil()
// on the UI thread only.
class GlibUiThread final : public UiThread {
public:
    GlibUiThread();
    ~GlibUiThread() override;
    GlibUiThread(const GlibUiThread&) = delete;
    GlibUiThread& operator=(const GlibUiThread&) = delete;

    void post(std::function<void()> work) override;
    // Runs posted work here, in order, until `done` holds; `done` is checked before each piece.
    void runUntil(const std::function<bool()>& done);

    struct PostedWorkSource;

private:
    static int onDispatch(void* self);
    // Takes the oldest posted work, if any.
    std::function<void()> take();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
    // Whether the source below is ready to run the queue: set by the post that finds the
    // queue empty, cleared (under the lock) by the turn that runs it empty. The loop reads it
    // without the lock.
    std::atomic<bool> scheduled_{false};
    // The main-loop source that runs the queue, attached for the object's whole life, so that
    // a post neither makes nor attaches a source and a turn that runs the queue destroys none.
    GSource* const source_;
};

// Thread contract: thread-safe.
class XdgKnownFolders final : public KnownFolders {
public:
    // `tempFolderName` names the user's own folder inside a shared temporary directory.
    explicit XdgKnownFolders(std::string tempFolderName)
        : temp_(std::make_unique<PrivateTempFolder>(std::move(tempFolderName))) {}
    std::optional<std::filesystem::path> find(KnownFolder folder) const override;

private:
    std::unique_ptr<PrivateTempFolder> temp_;
};

// Thread contract: thread-safe.
class DesktopOpener final : public Opener {
public:
    std::expected<void, std::string> open(const std::string& target) override;
};

// Thread contract: thread-safe.
class PosixProcesses final : public Processes {
public:
    std::expected<void, std::string> spawnDetached(const std::string& program,
                                                   const std::vector<std::string>& arguments) override;
    std::expected<std::filesystem::path, std::string> currentExecutable() const override;
    std::vector<std::string> currentArguments() const override;
};

}  // namespace sanelo::platform::linux_host
