/*
 * Wraps asio thread pools. Runtime posts tasks to its pool and stops and joins it on shutdown or
 * destruction. Runtimes owns the application runtime and creates the command runtime lazily under
 * commandMutex_, either in command() or from a task on the application runtime. shutdown marks the
 * set as shut down, stops the command runtime, then the application runtime.
 */
#include "core/runtime.hpp"

#include <thread>

#include <asio/post.hpp>

namespace sanelo {

std::size_t defaultWorkerCount() {
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency answers 0 when the count is unknown, so at least one worker is made.
    return n == 0 ? 1 : n;
}

Runtime::Runtime(std::size_t workers) : pool_(workers) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> task) { asio::post(pool_, std::move(task)); }

asio::any_io_executor Runtime::executor() { return pool_.get_executor(); }

void Runtime::shutdown() {
    pool_.stop();
    pool_.join();
}

Runtimes::Runtimes(std::unique_ptr<Runtime> application) : application_(std::move(application)) {}

Runtime& Runtimes::command() {
    std::lock_guard lock(commandMutex_);
    if (!command_) command_ = std::make_unique<Runtime>(defaultWorkerCount());
    return *command_;
}

void Runtimes::makeCommandSoon() {
    application_->spawn([this] {
        std::lock_guard lock(commandMutex_);
        // The shutDown_ check stops this deferred task from creating a command runtime after
        // shutdown has begun.
        if (!command_ && !shutDown_) command_ = std::make_unique<Runtime>(defaultWorkerCount());
    });
}

void Runtimes::shutdown() {
    Runtime* command = nullptr;
    {
        std::lock_guard lock(commandMutex_);
        shutDown_ = true;
        command = command_.get();
    }
    // Outside the lock: a task that is ending may still ask for the command runtime.
    if (command) command->shutdown();
    application_->shutdown();
}

}  // namespace sanelo
