// Turns what the page sends (a request on the bridge scheme, or a page-to-host message) into
// one call for the dispatch, with the exact texts of the checks that fail.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/command.hpp"
#include "platform/webview_host.hpp"

namespace sanelo::ipc {

// One call as both transports hand it to the dispatch.
struct IpcCall {
    std::string command;
    std::string invokeKey;
    std::uint32_t callbackId = 0;
    std::uint32_t errorId = 0;
    // The address the call came from: the request's Origin, or the sending page's address.
    std::string origin;
    // Request headers (lower-case names); for a message, the `headers` of its options.
    Headers headers;
    Body body = Json::object();
};

// Checks a bridge-scheme request in order (command, invoke key, origin, callback ids, body);
// the first failing check's text is the error. A raw body is moved into the call, not copied.
std::expected<IpcCall, std::string> parseIpcRequest(platform::HttpRequest request);

// Reads a page-to-host message (JSON text); `pageUrl` is the address of the sending page.
std::expected<IpcCall, std::string> parsePageMessage(std::string_view message, std::string_view pageUrl);

// A decimal unsigned 32-bit number, digits only.
std::optional<std::uint32_t> parseDecimalU32(std::string_view text);

// Header names lower-cased; repeated headers joined with ", ".
Headers lowerCaseHeaders(const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace sanelo::ipc
