// Runs work on the UI thread: at once when the caller is already on it, else posted.
#pragma once

#include <functional>
#include <thread>

#include "platform/services.hpp"

namespace sanelo::ipc {

// Thread contract: construct on the UI thread; run() from any thread.
class UiPoster {
public:
    explicit UiPoster(platform::UiThread& ui) : ui_(ui), uiThread_(std::this_thread::get_id()) {}

    void run(std::function<void()> work) const {
        if (std::this_thread::get_id() == uiThread_) work();
        else ui_.post(std::move(work));
    }

private:
    platform::UiThread& ui_;
    std::thread::id uiThread_;
};

}  // namespace sanelo::ipc
