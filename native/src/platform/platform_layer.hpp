#pragma once

#include <memory>

#include "platform/services.hpp"
#include "platform/webview_host.hpp"

namespace sanelo::platform {

// This operating system's implementations of the platform interfaces.
struct PlatformLayer {
    std::unique_ptr<WindowHost> host;
    std::unique_ptr<KnownFolders> folders;
    std::unique_ptr<Opener> opener;
    std::unique_ptr<Processes> processes;
};

PlatformLayer makePlatformLayer();

}  // namespace sanelo::platform
