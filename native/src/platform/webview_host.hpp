// The window and web-view host: the event loop, the one window with its web view, the
// custom schemes, page scripts and the page-to-host message channel.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/app_context.hpp"
#include "core/body_stream.hpp"
#include "platform/services.hpp"

namespace sanelo::platform {

struct HttpRequest {
    std::string method;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
    // Which page of the sending web view made the request: how many times the view's page had
    // gone before (see WebViewHandlers::pageGone), counted when the request arrived.
    std::uint64_t page = 0;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
    // When set, the body is read from here as it is written, and `body` is not used.
    std::shared_ptr<BodyStream> stream;
};

// Finishes one scheme request. Call exactly once, on the UI thread; dropping it uncalled
// answers the request with an error.
using Reply = std::function<void(HttpResponse)>;

// Thread contract: UI thread only.
class WebView {
public:
    virtual ~WebView() = default;
    virtual const std::string& label() const = 0;
    virtual const std::string& windowLabel() const = 0;
    // Runs script in the page's main frame; the result is ignored.
    virtual void evaluateScript(const std::string& script) = 0;
    // The address of the page currently shown.
    virtual std::string currentUrl() const = 0;
};

struct WebViewHandlers {
    // Requests for the embedded-file scheme.
    std::function<void(HttpRequest, std::weak_ptr<WebView>, Reply)> assetRequest;
    // Requests for the bridge scheme.
    std::function<void(HttpRequest, std::weak_ptr<WebView>, Reply)> ipcRequest;
    // A page-to-host message (a JSON text) and the address of the page that sent it.
    std::function<void(std::string message, std::string pageUrl, std::weak_ptr<WebView>)> pageMessage;
    // The view's page has gone: a new main-frame document was committed (a reload or a
    // navigation) or the web process ended. `page` is the number requests carry from now on.
    std::function<void(std::weak_ptr<WebView>, std::uint64_t page)> pageGone;
};

struct WindowSpec {
    const config::WindowConfig* config = nullptr;
    const config::RgbaImage* icon = nullptr;
    // Run in every page, in this order, before the page's own scripts.
    std::vector<std::string> documentStartScripts;
    WebViewHandlers handlers;
};

// Thread contract: UI thread only, except ui(), which may be used from any thread.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Creates the event loop (nothing is shown yet).
    virtual std::expected<void, std::string> createEventLoop() = 0;
    // Runs the loop until the last window is closed; `onReady` runs on its first iteration.
    // Returns the loop's exit code.
    virtual int runEventLoop(std::function<void()> onReady) = 0;
    // For the exit, once the loop has returned: runs the work posted to ui() here, on the UI
    // thread, in posting order, until `done` holds (checked before each piece of work).
    virtual void runPostedUntil(const std::function<bool()>& done) = 0;
    virtual std::expected<std::shared_ptr<WebView>, std::string> createWindow(WindowSpec spec) = 0;
    virtual void hideWindows() = 0;
    // Closes every window, which ends the event loop with exit code 0.
    virtual void quit() = 0;
    virtual void showErrorDialog(const std::string& title, const std::string& text) = 0;
    // The origin the embedded pages are served from, without a final slash.
    virtual std::string pageOrigin() const = 0;
    // The address prefix of bridge calls, with its final slash.
    virtual std::string ipcBase() const = 0;
    virtual UiThread& ui() = 0;
};

}  // namespace sanelo::platform
