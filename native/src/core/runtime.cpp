#include "core/runtime.hpp"

#include <thread>

#include <asio/post.hpp>

namespace sanelo {

std::size_t defaultWorkerCount() {
    unsigned n = std::thread::hardware_concurrency();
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
    std::call_once(commandOnce_, [this] { command_ = std::make_unique<Runtime>(defaultWorkerCount()); });
    return *command_;
}

void Runtimes::shutdown() {
    if (command_) command_->shutdown();
    application_->shutdown();
}

}  // namespace sanelo
