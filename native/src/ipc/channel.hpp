// Channels from a command to a page callback, and the values parked for the page to fetch.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "ipc/command.hpp"
#include "ipc/ui_poster.hpp"
#include "platform/webview_host.hpp"

namespace sanelo::ipc {

// Values at or above these sizes travel through a fetch instead of the script text.
inline constexpr std::size_t kInlineJsonLimit = 8192;
inline constexpr std::size_t kInlineRawLimit = 1024;

// Scripts that settle page callbacks.
std::string jsonExpression(const Json& value);
// An ArrayBuffer holding `bytes`.
std::string bytesExpression(const Bytes& bytes);
std::string answerExpression(const Answer& answer);
std::string runCallbackScript(std::uint32_t callbackId, const std::string& valueExpression);

// What may wait for the page's fetch: a page that never fetches cannot make the shell keep
// values without end.
struct ParkingLimits {
    // Values waiting from one channel.
    std::size_t perChannel = 64;
    // Bytes waiting from all channels together.
    std::size_t totalBytes = 64 * 1024 * 1024;
};

// Values too large for a script, kept until the page fetches them.
// Thread contract: thread-safe.
class ParkedChannelData {
public:
    explicit ParkedChannelData(ParkingLimits limits = {}) : limits_(limits) {}
    // Parks `value` (`size` bytes) sent on `channel` under a new data id; refuses it, saying
    // why, when the channel or all channels together already have their limit waiting.
    std::expected<std::uint32_t, std::string> park(std::uint64_t channel, Answer value, std::size_t size);
    // Removes and returns the value parked under `id`.
    std::optional<Answer> take(std::uint32_t id);

private:
    struct Parked {
        Answer value;
        std::uint64_t channel;
        std::size_t size;
    };
    const ParkingLimits limits_;
    std::mutex mutex_;
    std::uint32_t lastId_ = 0;
    std::unordered_map<std::uint32_t, Parked> values_;
    std::unordered_map<std::uint64_t, std::size_t> waitingPerChannel_;
    std::size_t waitingBytes_ = 0;
};

// Opens channels to page callbacks and answers the page's fetch of parked values.
// Thread contract: thread-safe; scripts run in the page on the UI thread.
class ChannelService : public std::enable_shared_from_this<ChannelService> {
public:
    explicit ChannelService(UiPoster ui) : ui_(ui) {}

    std::shared_ptr<Channel> open(std::weak_ptr<platform::WebView> view, std::uint32_t callbackId);
    // The channel-fetch command: the value parked under the `Ipc-Channel-Id` header.
    Outcome fetch(const Headers& headers);

    // Runs `script` in the page of `view` on the UI thread, if the view still exists.
    void runInPage(std::weak_ptr<platform::WebView> view, std::string script) const;
    ParkedChannelData& parked() { return parked_; }
    const UiPoster& ui() const { return ui_; }

private:
    UiPoster ui_;
    ParkedChannelData parked_;
};

}  // namespace sanelo::ipc
