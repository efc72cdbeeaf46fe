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

// Thread contract: thread-safe; the command runtime is created by the first caller.
class Runtimes {
public:
    explicit Runtimes(std::unique_ptr<Runtime> application);
    Runtime& application() { return *application_; }
    Runtime& command();
    void shutdown();

private:
    std::unique_ptr<Runtime> application_;
    std::once_flag commandOnce_;
    std::unique_ptr<Runtime> command_;
};

}  // namespace sanelo
