/*
 * Runs one piece of start-up work on a new pthread with a stack size the caller chooses, and
 * blocks until the thread ends. ThreadWork carries the work in, and carries the message of any
 * exception back from runWork to runOnStartupThread, which reads it only after the join.
 */
#include "lib/startup_thread.hpp"

#include <pthread.h>

#include <exception>

namespace sanelo {
namespace {

struct ThreadWork {
    const std::function<void()>* work;
    bool failed = false;
    std::string message;
};

void* runWork(void* raw) {
    auto* state = static_cast<ThreadWork*>(raw);
    // Exceptions are caught here because one escaping a thread's start function would terminate
    // the whole process; the failure travels back through state instead.
    try {
        (*state->work)();
    } catch (const std::exception& e) {
        state->failed = true;
        state->message = e.what();
    } catch (...) {
        state->failed = true;
        state->message = "unknown error";
    }
    return nullptr;
}

}  // namespace

std::expected<void, StartupThreadFailure> runOnStartupThread(std::size_t stackBytes, const std::function<void()>& work,
                                                             std::string* failure) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return std::unexpected(StartupThreadFailure::CouldNotCreate);
    ThreadWork state{&work};
    pthread_t thread;
    bool created = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                   pthread_create(&thread, &attributes, runWork, &state) == 0;
    pthread_attr_destroy(&attributes);
    if (!created) return std::unexpected(StartupThreadFailure::CouldNotCreate);
    // Joining before reading state orders that read after the thread's writes, and keeps state and
    // work alive for as long as the thread uses them.
    pthread_join(thread, nullptr);
    if (state.failed) {
        if (failure) *failure = state.message;
        return std::unexpected(StartupThreadFailure::Failed);
    }
    return {};
}

}  // namespace sanelo
