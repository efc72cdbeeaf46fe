// The two task runtimes of the process: the application runtime (made at start-up, runs the
// groups' background loops) and the command runtime (made on first use, runs every
// asynchronous command).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>

namespace sanelo {

// A pool of worker threads with I/O and timers (asio executors).
// Thread contract: spawn() and executor() from any thread; shutdown() once, not from a worker.
class Runtime {
public:
    explicit Runtime(std::size_t workers);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void spawn(std::function<void()> task);
    asio::any_io_executor executor();
    // Stops accepting work, lets running tasks end, joins the workers.
    void shutdown();

private:
    asio::thread_pool pool_;
};

// One worker per logical processor (at least one).
std::size_t defaultWorkerCount();

// Thread contract: thread-safe; the command runtime is created by the first caller of
// command(), or by the task that makeCommandSoon() hands to the application runtime.
class Runtimes {
public:
    explicit Runtimes(std::unique_ptr<Runtime> application);
    Runtime& application() { return *application_; }
    Runtime& command();
    // Creates the command runtime on a worker of the application runtime, so that the thread
    // that sends the first asynchronous command does not wait while its workers start.
    void makeCommandSoon();
    void shutdown();

private:
    std::unique_ptr<Runtime> application_;
    std::mutex commandMutex_;
    std::unique_ptr<Runtime> command_;  // guarded by commandMutex_
    bool shutDown_ = false;             // guarded by commandMutex_
};

}  // namespace sanelo
