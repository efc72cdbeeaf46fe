// The bridge's own page scripts, filled with this run's values.
#pragma once

#include <string>
#include <vector>

namespace sanelo::ipc {

struct PageScriptValues {
    std::string invokeKey;
    // The bridge address prefix, with its final slash.
    std::string ipcBase;
    std::string windowLabel;
    std::string webviewLabel;
    std::string pathSeparator = "/";
    std::string pathDelimiter = ":";
};

// In the order they must run: the bridge object, the transport, the labels, the core
// operations.
std::vector<std::string> renderPageScripts(const PageScriptValues& values);

}  // namespace sanelo::ipc
