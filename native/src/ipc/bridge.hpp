// The shell side of the bridge: answers the bridge scheme and page-to-host messages, checks
// each call and dispatches it to its command group.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "ipc/command_group.hpp"
#include "platform/webview_host.hpp"

namespace sanelo::ipc {

struct BridgeSetup {
    std::string invokeKey;
    const config::AppContext* context = nullptr;
    // Registered groups in registration order (application groups, then built-in ones).
    const std::vector<CommandGroup>* groups = nullptr;
    // The application commands (bare names).
    const CommandTable* appCommands = nullptr;
    Runtimes* runtimes = nullptr;
    platform::UiThread* ui = nullptr;
    // The origin of the shell's own pages and the bridge's address prefix.
    std::string pageOrigin;
    std::string ipcBase;
};

// Thread contract: UI thread only; responders it creates may be called from any thread.
class Bridge {
public:
    explicit Bridge(BridgeSetup setup);
    ~Bridge();

    // The bridge's own page scripts, in the order they must run.
    std::vector<std::string> pageScripts() const;
    void handleIpcRequest(platform::HttpRequest request, std::weak_ptr<platform::WebView> source,
                          platform::Reply reply);
    void handlePageMessage(std::string message, std::string pageUrl, std::weak_ptr<platform::WebView> source);
    // The page of the web view `webviewLabel` has gone; requests stamped `page` come from the
    // one after it. The calls of the page that went hear it through their CallSite::page.
    void pageGone(const std::string& webviewLabel, std::uint64_t page);
    // The built-in group `resources` (`close`), bound to this bridge's resource tables.
    CommandGroup resourcesGroup();
    // Releases every resource held for the pages.
    void releaseResources();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// 16 bytes from the OS random source, Z85-encoded (20 characters).
std::string makeInvokeKey();

}  // namespace sanelo::ipc
