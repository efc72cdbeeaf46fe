/*
 * Turns a bridge-scheme request or a page message into an IpcCall. parseIpcRequest lower-cases the
 * headers, then checks the invoke key, the Origin, the two callback ids and the body, stopping at
 * the first failure. parsePageMessage reads the same fields out of a JSON object whose arguments
 * sit in "payload". Both parse JSON through parseBoundedJson, so an argument nested too deep
 * leaves the body empty and names itself in tooDeepArgument instead of failing the parse.
 */
#include "ipc/request.hpp"

#include "core/percent_decoding.hpp"

#include <algorithm>

#include "ipc/origin.hpp"

namespace sanelo::ipc {
namespace {

// ASCII-only, so header names lower-case the same way under any locale.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string lowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

// Strips only spaces and tabs, the blanks allowed around a header value.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A header value counts as text when it holds only visible ASCII, blanks and tabs.
bool isTextValue(std::string_view value) {
    // DEL (0x7f), CR, LF and any byte from 0x80 up make a value not text.
    return std::all_of(value.begin(), value.end(), [](unsigned char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); });
}

const std::string* findHeader(const Headers& headers, const std::string& lowerName) {
    auto found = headers.find(lowerName);
    return found == headers.end() ? nullptr : &found->second;
}

// Visible ASCII minus the HTTP separators: "json" is a token, "a b" and "a/b" are not.
bool isTokenChar(unsigned char c) {
    if (c <= 0x20 || c >= 0x7f) return false;
    static constexpr std::string_view separators = "()<>@,;:\\\"/[]?={}";
    return separators.find(static_cast<char>(c)) == std::string_view::npos;
}

// The "type/subtype" of a Content-Type value, lower-cased; nullopt when it does not parse.
std::optional<std::string> mediaType(std::string_view value) {
    // Parameters after ';' are dropped: "Application/JSON; charset=utf-8" gives
    // "application/json", while "/json" and "text/" give nullopt.
    std::string_view essence = trim(value.substr(0, value.find(';')));
    std::size_t slash = essence.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == essence.size()) return std::nullopt;
    auto tokens = [](std::string_view t) { return std::all_of(t.begin(), t.end(), [](unsigned char c) { return isTokenChar(c); }); };
    if (!tokens(essence.substr(0, slash)) || !tokens(essence.substr(slash + 1))) return std::nullopt;
    return lowerCase(essence);
}

struct BoundedParse {
    Json value;
    std::optional<std::string> tooDeep;
};

// Parses JSON text without building any argument nested deeper than kMaxArgumentDepth levels
// (the parser itself keeps its nesting on the heap). `argumentsAt` is the depth of the object
// that holds the arguments (0 for a request body, 1 for a message's payload). A value that goes
// too deep is left out, so the rest of a message still gives its command and callback ids, and
// `tooDeep` names the argument that held it.
std::expected<BoundedParse, std::string> parseBoundedJson(std::string_view text, int argumentsAt) {
    BoundedParse result;
    // Worked example: the parser reports a starting container at the number of containers around
    // it, so in a body (argumentsAt 0) an argument's value starts at depth 1 and its 256th level
    // at depth 256; a 257th level starts at 257 and is refused. A message's arguments sit one
    // level lower, inside "payload", hence the added argumentsAt.
    const int maxDepth = kMaxArgumentDepth + argumentsAt;
    std::string topKey, argumentKey;
    auto guard = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key) {
            // A new top-level key clears argumentKey, so a name seen inside an earlier key cannot
            // be reported for a later one.
            if (depth == 1) topKey = parsed.get<std::string>(), argumentKey.clear();
            if (depth == 2) argumentKey = parsed.get<std::string>();
            return true;
        }
        // The depth of a starting array or object is its parent's.
        const bool starts = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (starts && depth > maxDepth) {
            // In a body the top key is the argument; in a message it is the key inside "payload",
            // or the top key when the deep value sits elsewhere. A deep top-level array in a body
            // has no key and is reported as "payload".
            const std::string& name = argumentsAt == 0 ? topKey : topKey == "payload" ? argumentKey : topKey;
            // Only the first too-deep argument is named; later ones are still left out.
            if (!result.tooDeep) result.tooDeep = name.empty() ? std::string("payload") : name;
            return false;
        }
        return true;
    };
    try {
        result.value = Json::parse(text.begin(), text.end(), guard);
    } catch (const Json::exception& error) {
        // Syntax errors come back as the parser's exception text.
        return std::unexpected(std::string(error.what()));
    }
    return result;
}

// Without a Content-Type the bytes are passed on raw, as with application/octet-stream; JSON is
// parsed; any other type fails. `tooDeep` is set only on the JSON path.
std::expected<Body, std::string> readBody(const Headers& headers, std::vector<std::uint8_t>&& body,
                                          std::optional<std::string>& tooDeep) {
    const std::string* contentType = findHeader(headers, "content-type");
    if (!contentType) return Body{std::move(body)};
    auto type = mediaType(*contentType);
    if (!type) return std::unexpected(std::string("unknown content type"));
    if (*type == "application/octet-stream") return Body{std::move(body)};
    if (*type == "application/json") {
        // An empty JSON body means no arguments, not a parse error.
        if (body.empty()) return Body{Json::object()};
        auto parsed = parseBoundedJson(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), 0);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        tooDeep = std::move(parsed->tooDeep);
        // No handler sees the other arguments of a call that had one too deep.
        if (tooDeep) return Body{Json::object()};
        return Body{std::move(parsed->value)};
    }
    return std::unexpected("content type " + *type + " is not implemented");
}

// The path of a URL of the form scheme://authority/path?query#fragment, without its leading
// "/"; an address without an authority gives its text after the scheme.
std::string_view commandPath(std::string_view url) {
    std::size_t colon = url.find(':');
    std::string_view rest = colon == std::string_view::npos ? url : url.substr(colon + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        std::size_t slash = rest.find_first_of("/?#");
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with('/')) rest.remove_prefix(1);
    return rest;
}

std::expected<std::uint32_t, std::string> callbackHeader(const Headers& headers, const char* name,
                                                          const std::string& lowerName) {
    const std::string* value = findHeader(headers, lowerName);
    if (!value) return std::unexpected(std::string("missing ") + name + " header");
    auto id = parseDecimalU32(*value);
    if (!id) return std::unexpected(std::string(name) + " header value must be a decimal unsigned 32-bit number");
    return *id;
}

// A number 0..4294967295 or a decimal string: 7 and "7" give 7; -1, 7.5, true and 4294967296 give
// nullopt.
std::optional<std::uint32_t> callbackIdOf(const Json& value) {
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v <= 0xffffffffu) return static_cast<std::uint32_t>(v);
    } else if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v >= 0 && v <= 0xffffffffLL) return static_cast<std::uint32_t>(v);
    } else if (value.is_string()) {
        return parseDecimalU32(value.get_ref<const std::string&>());
    }
    return std::nullopt;
}

}  // namespace

std::string tooDeepCause() {
    return "nested deeper than " + std::to_string(kMaxArgumentDepth) + " levels";
}

std::optional<std::uint32_t> parseDecimalU32(std::string_view text) {
    // At most 10 digits, so the 64-bit sum cannot overflow; "4294967295" passes and "4294967296"
    // fails at the final check. Leading zeros pass ("007" is 7); signs and blanks fail.
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xffffffffu) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

Headers lowerCaseHeaders(const std::vector<std::pair<std::string, std::string>>& headers) {
    Headers out;
    for (const auto& [name, value] : headers) {
        // Names that differ only in letter case merge: "X-A: 1" then "x-a: 2" give "x-a" as "1,
        // 2", in input order.
        auto [slot, inserted] = out.try_emplace(lowerCase(name), value);
        if (!inserted) slot->second += ", " + value;
    }
    return out;
}

std::expected<IpcCall, std::string> parseIpcRequest(platform::HttpRequest request) {
    IpcCall call;
    call.command = percentDecodeLossy(commandPath(request.url));
    call.headers = lowerCaseHeaders(request.headers);

    // The order of these checks decides which error text a request with several faults gets.
    const std::string* key = findHeader(call.headers, "ipc-invoke-key");
    if (!key) return std::unexpected(std::string("missing Ipc-Invoke-Key header"));
    if (!isTextValue(*key)) return std::unexpected(std::string("Ipc-Invoke-Key header value must be text"));
    call.invokeKey = *key;

    const std::string* origin = findHeader(call.headers, "origin");
    if (!origin) return std::unexpected(std::string("missing Origin header"));
    // A value with non-text bytes is not parsed, so it gets the same "not a valid URL" error.
    if (isTextValue(*origin)) call.parsedOrigin = originOf(*origin);
    if (!call.parsedOrigin) return std::unexpected(std::string("Origin header is not a valid URL"));
    call.origin = *origin;

    auto callback = callbackHeader(call.headers, "Ipc-Callback", "ipc-callback");
    if (!callback) return std::unexpected(std::move(callback.error()));
    call.callbackId = *callback;
    auto error = callbackHeader(call.headers, "Ipc-Error", "ipc-error");
    if (!error) return std::unexpected(std::move(error.error()));
    call.errorId = *error;

    // The raw bytes are moved out of the request, so request.body is empty afterwards.
    auto body = readBody(call.headers, std::move(request.body), call.tooDeepArgument);
    if (!body) return std::unexpected(std::move(body.error()));
    call.body = std::move(*body);
    return call;
}

std::expected<IpcCall, std::string> parsePageMessage(std::string_view message, std::string_view pageUrl) {
    // Depth 1, because the arguments sit inside the message's "payload" object.
    auto parsed = parseBoundedJson(message, 1);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    Json& json = parsed->value;
    if (!json.is_object()) return std::unexpected(std::string("the message is not an object"));

    IpcCall call;
    auto cmd = json.find("cmd");
    if (cmd == json.end() || !cmd->is_string()) return std::unexpected(std::string("the message has no command"));
    call.command = cmd->get<std::string>();

    auto key = json.find("__SHELL_INVOKE_KEY__");
    if (key == json.end() || !key->is_string()) return std::unexpected(std::string("the message has no invoke key"));
    call.invokeKey = key->get<std::string>();

    auto callback = json.find("callback");
    auto error = json.find("error");
    std::optional<std::uint32_t> callbackId = callback == json.end() ? std::nullopt : callbackIdOf(*callback);
    std::optional<std::uint32_t> errorId = error == json.end() ? std::nullopt : callbackIdOf(*error);
    // Both ids are required; either one missing or out of range gives the same error.
    if (!callbackId || !errorId) return std::unexpected(std::string("the message has no valid callback ids"));
    call.callbackId = *callbackId;
    call.errorId = *errorId;

    // parsedOrigin stays empty here, so the classifier parses the page address itself.
    call.origin = std::string(pageUrl);
    call.tooDeepArgument = std::move(parsed->tooDeep);

    // Absent or non-object options or headers leave the headers empty; null, array and object
    // values are dropped.
    auto options = json.find("options");
    if (options != json.end() && options->is_object()) {
        auto headers = options->find("headers");
        if (headers != options->end() && headers->is_object()) {
            std::vector<std::pair<std::string, std::string>> list;
            // Header values are texts; numbers and booleans are taken in their JSON form.
            for (const auto& [name, value] : headers->items()) {
                if (value.is_string()) list.emplace_back(name, value.get<std::string>());
                else if (value.is_primitive() && !value.is_null()) list.emplace_back(name, value.dump());
            }
            call.headers = lowerCaseHeaders(list);
        }
    }

    auto payload = json.find("payload");
    // Moved, not copied: copying a deeply nested value recurses once per level.
    call.body = payload == json.end() || call.tooDeepArgument ? Json::object() : std::move(*payload);
    return call;
}

}  // namespace sanelo::ipc
