/*
 * Carries messages from commands to a page callback, and parks values too large for a script until
 * the page fetches them. A command gets a PageChannel from ChannelService::open and calls send or
 * sendRaw. Small values go straight into a runCallback script. Larger ones are parked in
 * ParkedChannelData under a data id, and a script makes the page fetch them back through
 * ChannelService::fetch. Every script reaches the page through runInPage on the UI thread. All
 * channels of one service share its parked store and its limits.
 */
#include "ipc/channel.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "config/access_grant.hpp"
#include "ipc/request.hpp"

namespace sanelo::ipc {
namespace {

// Wraps a value expression with its index. For example, text "5" and index 3 give
// {"message":5,"index":3}.
std::string indexed(const std::string& messageExpression, std::uint64_t index) {
    return "{\"message\":" + messageExpression + ",\"index\":" + std::to_string(index) + "}";
}

// Delivers one channel's messages to its page callback with increasing indexes; the page
// orders them, so sends from different threads may reach it out of order.
// Thread contract: send from any thread; scripts run on the UI thread.
class PageChannel final : public Channel {
public:
    PageChannel(std::weak_ptr<platform::WebView> view, std::uint32_t callbackId,
                std::shared_ptr<ChannelService> service)
        : view_(std::move(view)), callbackId_(callbackId), service_(std::move(service)), key_(nextKey++) {}

    // The end message carries the number of messages sent, one past the last index, so the page
    // knows how many indexed messages to wait for.
    ~PageChannel() override {
        service_->runInPage(view_, runCallbackScript(callbackId_, "{\"end\":true,\"index\":" +
                                                                      std::to_string(sent_.load()) + "}"));
    }

    void send(Json message) override {
        // fetch_add gives each send its own index even when threads send at the same time; the
        // page, not the order in which scripts arrive, restores the sequence.
        const std::uint64_t index = sent_.fetch_add(1);
        std::string text = jsonExpression(message);
        // A 8191-character JSON text goes inline, while a 8192-character one is parked.
        if (text.size() < kInlineJsonLimit) {
            service_->runInPage(view_, runCallbackScript(callbackId_, indexed(text, index)));
            return;
        }
        // The size is taken before the value is moved into the store. For JSON it is the length of
        // the serialized text.
        const std::size_t size = text.size();
        // Parking under key_ lets the per-channel limit count only this channel's waiting values.
        deliverParked(service_->parked().park(key_, Answer{std::move(message)}, size), index);
    }

    void sendRaw(Bytes message) override {
        const std::uint64_t index = sent_.fetch_add(1);
        if (message.size() < kInlineRawLimit) {
            service_->runInPage(view_, runCallbackScript(callbackId_, indexed(bytesExpression(message), index)));
            return;
        }
        const std::size_t size = message.size();
        deliverParked(service_->parked().park(key_, Answer{std::move(message)}, size), index);
    }

private:
    // Makes the page fetch the parked value and hand it to the callback under its index; a
    // value that could not be parked is reported in the page's console instead.
    void deliverParked(std::expected<std::uint32_t, std::string> parked, std::uint64_t index) {
        if (!parked) {
            std::fprintf(stderr, "sanelo: %s\n", parked.error().c_str());
            std::fflush(stderr);
            service_->runInPage(view_, "console.error(" + jsonExpression(Json(parked.error())) + ");");
            return;
        }
        const std::string id = std::to_string(*parked);
        const std::string fetchKey = jsonExpression(Json(std::string(config::kChannelFetchCommand)));
        // The page invokes the channel-fetch command with the data id in the Ipc-Channel-Id
        // header, then hands the fetched value to the callback under the original index.
        std::string script =
            "(function(){var s=window.__SHELL_INTERNALS__;s.invoke(" + fetchKey +
            ",{},{headers:{\"Ipc-Channel-Id\":\"" + id + "\"}}).then(function(m){s.runCallback(" +
            std::to_string(callbackId_) + ",{message:m,index:" + std::to_string(index) +
            "});},function(e){console.error(\"channel data " + id + " could not be fetched: \"+e);});})();";
        service_->runInPage(view_, std::move(script));
    }

    std::weak_ptr<platform::WebView> view_;
    std::uint32_t callbackId_;
    std::shared_ptr<ChannelService> service_;
    // Tells this channel's parked values from those of other channels.
    const std::uint64_t key_;
    std::atomic<std::uint64_t> sent_{0};
    // Shared by all page channels, so no two channels get the same key.
    static inline std::atomic<std::uint64_t> nextKey{1};
};

}  // namespace

// dump(-1) writes one line without indentation and keeps non-ASCII characters. Invalid UTF-8 is
// replaced rather than throwing.
std::string jsonExpression(const Json& value) {
    // Values that came from outside (database text, files) may hold invalid UTF-8.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The bytes {1,255} become "new Uint8Array([1,255]).buffer". The reserve allows up to three digits
// plus a comma per byte.
std::string bytesExpression(const Bytes& bytes) {
    std::string out = "new Uint8Array([";
    out.reserve(out.size() + bytes.size() * 4 + 10);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(',');
        out += std::to_string(bytes[i]);
    }
    out += "]).buffer";
    return out;
}

std::string answerExpression(const Answer& answer) {
    if (const Bytes* bytes = std::get_if<Bytes>(&answer)) return bytesExpression(*bytes);
    // JSON text is also a JavaScript expression of the same value.
    if (const JsonText* json = std::get_if<JsonText>(&answer)) return json->text;
    // A streamed answer goes only to a scheme request, never into a script.
    if (std::holds_alternative<JsonStream>(answer)) return "null";
    // Reaching here, the variant holds Json.
    return jsonExpression(std::get<Json>(answer));
}

std::string runCallbackScript(std::uint32_t callbackId, const std::string& valueExpression) {
    return "window.__SHELL_INTERNALS__.runCallback(" + std::to_string(callbackId) + "," + valueExpression + ");";
}

// Both checks and the insert happen under one lock, so concurrent parks cannot together exceed a
// limit.
std::expected<std::uint32_t, std::string> ParkedChannelData::park(std::uint64_t channel, Answer value,
                                                                  std::size_t size) {
    std::lock_guard lock(mutex_);
    auto found = waitingPerChannel_.find(channel);
    const std::size_t waiting = found == waitingPerChannel_.end() ? 0 : found->second;
    if (waiting >= limits_.perChannel)
        return std::unexpected("channel data was dropped: the page has not fetched " + std::to_string(waiting) +
                               " values of this channel yet");
    // Written as a subtraction so that waitingBytes_ + size cannot wrap; min keeps the subtraction
    // from wrapping. With the default 64 MiB total and 60 MiB waiting, a 5 MiB value is refused
    // because 5 > 4.
    if (size > limits_.totalBytes - std::min(waitingBytes_, limits_.totalBytes))
        return std::unexpected("channel data was dropped: the page has not fetched " +
                               std::to_string(waitingBytes_) + " bytes of channel data yet");
    // lastId_ wraps after 2^32 ids, and the loop skips any id still waiting, so a new value never
    // replaces a parked one.
    do {
        ++lastId_;
    } while (values_.contains(lastId_));
    values_.emplace(lastId_, Parked{std::move(value), channel, size});
    ++waitingPerChannel_[channel];
    waitingBytes_ += size;
    return lastId_;
}

// Returns nothing for an unknown id or one already taken; each parked value can be taken once.
std::optional<Answer> ParkedChannelData::take(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    auto found = values_.find(id);
    if (found == values_.end()) return std::nullopt;
    Parked parked = std::move(found->second);
    values_.erase(found);
    waitingBytes_ -= parked.size;
    // Drops the channel's entry once its count reaches zero, so the map holds only channels with
    // waiting values.
    if (auto channel = waitingPerChannel_.find(parked.channel); --channel->second == 0) waitingPerChannel_.erase(channel);
    return std::move(parked.value);
}

std::shared_ptr<Channel> ChannelService::open(std::weak_ptr<platform::WebView> view, std::uint32_t callbackId) {
    return std::make_shared<PageChannel>(std::move(view), callbackId, shared_from_this());
}

Outcome ChannelService::fetch(const Headers& headers) {
    // Headers arrive with lower-case names, hence the lower-case lookup.
    auto header = headers.find("ipc-channel-id");
    if (header == headers.end()) return std::unexpected(std::string("missing Ipc-Channel-Id header"));
    auto id = parseDecimalU32(header->second);
    if (!id) return std::unexpected(std::string("Ipc-Channel-Id header value must be a decimal unsigned 32-bit number"));
    auto value = parked_.take(*id);
    if (!value) return std::unexpected("no channel data is waiting under id " + std::to_string(*id));
    return std::move(*value);
}

void ChannelService::runInPage(std::weak_ptr<platform::WebView> view, std::string script) const {
    ui_.run([view = std::move(view), script = std::move(script)] {
        // The view is locked on the UI thread at run time; scripts for a view that has gone are
        // dropped.
        if (auto page = view.lock()) page->evaluateScript(script);
    });
}

}  // namespace sanelo::ipc
