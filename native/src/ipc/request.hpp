// Turns what the page sends (a request on the bridge scheme, or a page-to-host message) into
// one call for the dispatch, with the exact texts of the checks that fail.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/command.hpp"
#include "ipc/origin.hpp"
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
    // `origin` parsed, when the transport has parsed it already (a request's Origin header).
    std::optional<UrlOrigin> parsedOrigin;
    // Request headers (lower-case names); for a message, the `headers` of its options.
    Headers headers;
    Body body = Json::object();
    // Set when the arguments were nested deeper than kMaxArgumentDepth: the name of the
    // argument that was (the body is then left empty). The dispatch answers the call with the
    // argument error, so nothing behind it ever holds an unbounded value.
    std::optional<std::string> tooDeepArgument;
};

// The deepest nesting of arrays and objects that one argument may have ([[1]] is 2). Copying,
// comparing and writing out a JSON value recurse once per level, so a bound here keeps every
// handler's stack safe; real arguments are a few levels deep.
inline constexpr int kMaxArgumentDepth = 256;

// The cause in the argument error of a call whose arguments are nested too deep.
std::string tooDeepCause();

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
