#include "ipc/bridge.hpp"

#include <sodium.h>

namespace sanelo::ipc {

struct Bridge::Impl {
    BridgeSetup setup;
};

Bridge::Bridge(BridgeSetup setup) : impl_(std::make_unique<Impl>(Impl{std::move(setup)})) {}
Bridge::~Bridge() = default;

std::vector<std::string> Bridge::pageScripts() const { return {}; }

void Bridge::handleIpcRequest(platform::HttpRequest, std::weak_ptr<platform::WebView>, platform::Reply reply) {
    platform::HttpResponse response;
    response.status = 500;
    response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}};
    std::string text = "bridge not available";
    response.body.assign(text.begin(), text.end());
    reply(std::move(response));
}

void Bridge::handlePageMessage(std::string, std::string, std::weak_ptr<platform::WebView>) {}

CommandGroup Bridge::resourcesGroup() {
    CommandGroup group;
    group.name = "resources";
    return group;
}

void Bridge::releaseResources() {}

std::string makeInvokeKey() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    static constexpr char kZ85[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::string out;
    for (int chunk = 0; chunk < 4; ++chunk) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = (value << 8) | bytes[chunk * 4 + i];
        char group[5];
        for (int i = 4; i >= 0; --i) {
            group[i] = kZ85[value % 85];
            value /= 85;
        }
        out.append(group, 5);
    }
    return out;
}

}  // namespace sanelo::ipc
