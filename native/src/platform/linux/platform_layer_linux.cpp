#include <glib.h>

#include <algorithm>

#include "config/build_settings.hpp"
#include "platform/linux/services_linux.hpp"
#include "platform/linux/webview_host_linux.hpp"
#include "platform/platform_layer.hpp"

namespace sanelo::platform {

PlatformLayer makePlatformLayer() {
    auto processes = std::make_unique<linux_host::PosixProcesses>();
    linux_host::HostOptions options;
    if constexpr (config::build::kTestSeams) {
        // Test builds only: WebDriver starts the program with --automation, and downloads
        // can be sent to a folder the test names instead of the save dialog, a missing web
        // view runtime can be simulated, and alerts can go to the desktop's message boxes
        // under WebDriver too.
        std::vector<std::string> arguments = processes->currentArguments();
        options.automation = std::find(arguments.begin(), arguments.end(), "--automation") != arguments.end();
        if (const char* folder = g_getenv("SANELO_TEST_DOWNLOAD_DIR")) options.downloadFolder = folder;
        if (const char* process = g_getenv("SANELO_TEST_WEB_PROCESS")) options.webProcessPath = process;
        options.desktopScriptDialogs = g_getenv("SANELO_TEST_DESKTOP_SCRIPT_DIALOGS") != nullptr;
    }
    PlatformLayer layer;
    layer.host = std::make_unique<linux_host::GtkWindowHost>(std::move(options));
    layer.folders = std::make_unique<linux_host::XdgKnownFolders>("sanelo");
    layer.opener = std::make_unique<linux_host::DesktopOpener>();
    layer.processes = std::move(processes);
    return layer;
}

}  // namespace sanelo::platform
