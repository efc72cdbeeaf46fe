#include "platform/linux/services_linux.hpp"

#include <gio/gio.h>
#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "platform/linux/gobject_ptr.hpp"

extern char** environ;

namespace sanelo::platform::linux_host {

namespace {

std::atomic<std::thread::id> uiThreadId;

}  // namespace

void markUiThread() { uiThreadId = std::this_thread::get_id(); }

void checkUiThread(const char* call) {
    if constexpr (kCheckUiThread) {
        if (std::this_thread::get_id() == uiThreadId.load()) return;
        std::fprintf(stderr, "sanelo: %s was called off the UI thread\n", call);
        std::fflush(stderr);
        std::abort();
    }
}

// The source that runs the posted work. Whether it is ready is read from the poster itself,
// not kept in the loop's ready time: making such a source unready would wake the loop for a
// turn that has nothing to do, once for every time the queue runs empty.
struct GlibUiThread::PostedWorkSource {
    GSource base;
    GlibUiThread* ui;

    static gboolean ready(GSource* source, gint* timeout) {
        *timeout = -1;
        return reinterpret_cast<PostedWorkSource*>(source)->ui->scheduled_.load(std::memory_order_acquire);
    }
    static gboolean check(GSource* source) {
        return reinterpret_cast<PostedWorkSource*>(source)->ui->scheduled_.load(std::memory_order_acquire);
    }
    static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
        return GlibUiThread::onDispatch(reinterpret_cast<PostedWorkSource*>(source)->ui);
    }
};

namespace {

GSourceFuncs postedWorkFuncs = {&GlibUiThread::PostedWorkSource::ready, &GlibUiThread::PostedWorkSource::check,
                                &GlibUiThread::PostedWorkSource::dispatch, nullptr, nullptr, nullptr};

}  // namespace

GlibUiThread::GlibUiThread() : source_(g_source_new(&postedWorkFuncs, sizeof(PostedWorkSource))) {
    reinterpret_cast<PostedWorkSource*>(source_)->ui = this;
    g_source_set_priority(source_, G_PRIORITY_DEFAULT);
    // Work that runs a nested loop (a modal dialog) does not hold up the work posted after it.
    g_source_set_can_recurse(source_, TRUE);
    g_source_attach(source_, g_main_context_default());
}

GlibUiThread::~GlibUiThread() {
    g_source_destroy(source_);
    g_source_unref(source_);
}

void GlibUiThread::post(std::function<void()> work) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        wake = !scheduled_.exchange(true, std::memory_order_acq_rel);
    }
    posted_.notify_one();
    // The loop finds the source ready at its next look, and a loop asleep in poll is woken
    // for it; the work never runs here. Posts while the source is already ready need no wake.
    if (wake) g_main_context_wakeup(g_source_get_context(source_));
}

std::function<void()> GlibUiThread::take() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return nullptr;
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    return work;
}

int GlibUiThread::onDispatch(void* data) {
    auto* self = static_cast<GlibUiThread*>(data);
    // Runs what was waiting when the turn began, then lets the loop's other sources in.
    std::size_t waiting = 0;
    {
        std::lock_guard lock(self->mutex_);
        waiting = self->queue_.size();
    }
    for (; waiting > 0; --waiting) {
        std::function<void()> work = self->take();
        if (!work) break;
        work();
    }
    std::lock_guard lock(self->mutex_);
    // Work left over stays ready for the next turn.
    if (self->queue_.empty()) self->scheduled_.store(false, std::memory_order_release);
    return G_SOURCE_CONTINUE;
}

void GlibUiThread::runUntil(const std::function<bool()>& done) {
    checkUiThread("running posted work");
    while (!done()) {
        {
            std::unique_lock lock(mutex_);
            posted_.wait(lock, [&] { return !queue_.empty(); });
        }
        // Only this thread takes from the queue, so the work waited for is still there.
        if (std::function<void()> work = take()) work();
    }
}

namespace {

std::optional<std::filesystem::path> special(GUserDirectory directory) {
    const gchar* path = g_get_user_special_dir(directory);
    if (!path) return std::nullopt;
    return std::filesystem::path(path);
}

}  // namespace

std::optional<std::filesystem::path> XdgKnownFolders::find(KnownFolder folder) const {
    using std::filesystem::path;
    switch (folder) {
        case KnownFolder::Audio: return special(G_USER_DIRECTORY_MUSIC);
        case KnownFolder::Cache: return path(g_get_user_cache_dir());
        case KnownFolder::Config:
        case KnownFolder::RoamingAppData: return path(g_get_user_config_dir());
        case KnownFolder::Data:
        case KnownFolder::LocalData: return path(g_get_user_data_dir());
        case KnownFolder::Document: return special(G_USER_DIRECTORY_DOCUMENTS);
        case KnownFolder::Download: return special(G_USER_DIRECTORY_DOWNLOAD);
        case KnownFolder::Picture: return special(G_USER_DIRECTORY_PICTURES);
        case KnownFolder::Public: return special(G_USER_DIRECTORY_PUBLIC_SHARE);
        case KnownFolder::Video: return special(G_USER_DIRECTORY_VIDEOS);
        case KnownFolder::Desktop: return special(G_USER_DIRECTORY_DESKTOP);
        case KnownFolder::Template: return special(G_USER_DIRECTORY_TEMPLATES);
        case KnownFolder::Executable: {
            if (const char* bin = g_getenv("XDG_BIN_HOME"); bin && *bin) return path(bin);
            return path(g_get_home_dir()) / ".local" / "bin";
        }
        case KnownFolder::Font: return path(g_get_user_data_dir()) / "fonts";
        case KnownFolder::Home: return path(g_get_home_dir());
        case KnownFolder::Runtime: {
            const char* runtime = g_getenv("XDG_RUNTIME_DIR");
            if (!runtime || !*runtime) return std::nullopt;
            return path(runtime);
        }
        case KnownFolder::Temp: return temp_->find(path(g_get_tmp_dir()));
    }
    return std::nullopt;
}

std::expected<void, std::string> DesktopOpener::open(const std::string& target) {
    std::string uri = target;
    if (!target.empty() && target.front() == '/') {
        GErrorPtr error;
        GError* raw = nullptr;
        GCharPtr converted(g_filename_to_uri(target.c_str(), nullptr, &raw));
        error.reset(raw);
        if (!converted) return std::unexpected(std::string(error ? error->message : "invalid path"));
        uri = converted.get();
    }
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw)) {
        GErrorPtr error(raw);
        return std::unexpected(std::string(error ? error->message : "failed to open"));
    }
    return {};
}

std::expected<void, std::string> PosixProcesses::spawnDetached(const std::string& program,
                                                               const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A new session: the child outlives this process and is not tied to its terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    int result = posix_spawnp(&child, program.c_str(), nullptr, &attributes, raw.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) return std::unexpected("failed to start " + program + ": " + std::strerror(result));
    // Reap the child when it ends so it never lingers as a zombie of this process.
    g_child_watch_add(child, [](GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }, nullptr);
    return {};
}

std::expected<std::filesystem::path, std::string> PosixProcesses::currentExecutable() const {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected("failed to find the running executable: " + error.message());
    return path;
}

std::vector<std::string> PosixProcesses::currentArguments() const {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        arguments.emplace_back(all.substr(start, end - start));
        start = end + 1;
    }
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

}  // namespace sanelo::platform::linux_host
