#pragma once

#include "platform/linux/services_linux.hpp"
#include "platform/webview_host.hpp"

namespace sanelo::platform::linux_host {

struct HostOptions {
    // Lets WebDriver sessions drive the web view (test builds only).
    bool automation = false;
    // Test builds only: where downloads are saved without asking; "cancel" cancels them.
    std::string downloadFolder;
    // Test builds only: the web process to look for instead of the installed one.
    std::string webProcessPath;
    // Test builds only: alerts and confirms use the desktop's message boxes also while WebDriver
    // drives the view (its alert endpoints then do not see them).
    bool desktopScriptDialogs = false;
};

// GTK 3 window with a WebKitGTK web view.
// Thread contract: UI thread only, except ui().
class GtkWindowHost final : public WindowHost {
public:
    explicit GtkWindowHost(HostOptions options);
    ~GtkWindowHost() override;

    std::expected<void, std::string> createEventLoop() override;
    int runEventLoop(std::function<void()> onReady) override;
    void runPostedUntil(const std::function<bool()>& done) override;
    std::expected<std::shared_ptr<WebView>, std::string> createWindow(WindowSpec spec) override;
    void hideWindows() override;
    void quit() override;
    void showErrorDialog(const std::string& title, const std::string& text) override;
    std::string pageOrigin() const override { return "shell://localhost"; }
    std::string ipcBase() const override { return "ipc://localhost/"; }
    UiThread& ui() override { return ui_; }

    struct State;

private:
    GlibUiThread ui_;
    std::unique_ptr<State> state_;
};

}  // namespace sanelo::platform::linux_host
