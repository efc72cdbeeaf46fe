// The contract between the bridge and the command groups: what a command receives, how it
// answers, and how a group declares its table of commands.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/body_stream.hpp"

namespace sanelo::ipc {

// Objects keep their keys in insertion order (an SQL row's keys follow its columns).
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// A JSON answer that its command has already written out, sent to the page as it stands. The
// text must be exactly what jsonExpression() would make of the value (one line of valid JSON,
// invalid UTF-8 replaced), so that the page cannot tell the two apart.
struct JsonText {
    std::string text;
};

// A JSON answer still being written, as one gzip member: the page reads it as it comes. Its
// text is the JSON array that JsonText would hold with line feeds between some of its
// elements, and it ends with a line feed and a closing bracket. A failure after it has started
// ends it instead with a line feed and the error as a JSON string (the text is then no valid
// JSON), which the page takes as the call's error. Only a call whose transport takes such an
// answer (CallSite::streamedAnswers) receives one.
struct JsonStream {
    std::shared_ptr<BodyStream> body;
};

// A command's successful answer: a JSON value (or its text, whole or streamed), or raw bytes
// sent as application/octet-stream.
using Answer = std::variant<Json, Bytes, JsonText, JsonStream>;
// Errors travel as the exact text the page receives.
using Outcome = std::expected<Answer, std::string>;

// Request headers with lower-case names.
using Headers = std::map<std::string, std::string>;

// Settles one call. Copies share one state; only the first answer counts.
// Thread contract: may be called from any thread; the bridge delivers on the UI thread.
class Responder {
public:
    using Deliver = std::function<void(Outcome)>;
    Responder() = default;
    explicit Responder(Deliver deliver);

    void resolve(Json value) const { respond(Answer{std::move(value)}); }
    void resolveRaw(Bytes bytes) const { respond(Answer{std::move(bytes)}); }
    void reject(std::string text) const { respond(std::unexpected(std::move(text))); }
    void respond(Outcome outcome) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// A page-side ordered channel ("__CHANNEL__:" + callback id). Dropping the last reference
// sends the end message to the page.
// Thread contract: send from any thread; delivery to the page happens on the UI thread.
class Channel {
public:
    virtual ~Channel() = default;
    virtual void send(Json message) = 0;
    virtual void sendRaw(Bytes message) = 0;
};

// An object the shell holds for one web view under a resource id.
class Resource {
public:
    virtual ~Resource() = default;
};

// Per-web-view table of resources, addressed by `rid`.
// Thread contract: thread-safe.
class ResourceTable {
public:
    virtual ~ResourceTable() = default;
    virtual std::uint32_t add(std::shared_ptr<Resource> resource) = 0;
    virtual std::shared_ptr<Resource> get(std::uint32_t rid) const = 0;
    virtual bool close(std::uint32_t rid) = 0;
    virtual void clear() = 0;
};

// The allow and deny lists that the access check hands to an allowed command of a group
// that has scopes (each entry is the scope object as granted).
struct ScopeLists {
    std::vector<Json> allow;
    std::vector<Json> deny;
};

// What a handler may reach of the web view that sent the call.
struct CallSite {
    std::string windowLabel;
    std::string webviewLabel;
    std::shared_ptr<ResourceTable> resources;
    // Turns a callback id into a channel bound to the sending web view.
    std::function<std::shared_ptr<Channel>(std::uint32_t callbackId)> openChannel;
    // Whether the call's transport takes a JsonStream answer (a scheme request does; the
    // page-to-host messages, answered by a script, need the whole text).
    bool streamedAnswers = false;
    // Stops once the page that sent the call has gone (reloaded, navigated away, or its web
    // process ended): work still running for it may end, as nobody reads its answer.
    std::stop_token page = {};
};

// The call's arguments: the JSON argument object, or the raw body.
using Body = std::variant<Json, Bytes>;

// Reads typed arguments out of the argument object, producing the bridge's exact texts:
// "invalid args `name` for command `greet`: command greet missing required key name".
// Thread contract: used by one thread at a time.
class ArgReader {
public:
    ArgReader(std::string command, const Body& body, const CallSite& site);
    // A reader that may also take the raw body out of the call (see takeRawBody()).
    ArgReader(std::string command, Body& body, const CallSite& site);

    template <class T>
    std::expected<T, std::string> required(const std::string& key) const;
    template <class T>
    std::expected<std::optional<T>, std::string> optional(const std::string& key) const;
    // An argument holding "__CHANNEL__:" + callback id.
    std::expected<std::shared_ptr<Channel>, std::string> channel(const std::string& key) const;

    const std::string& command() const { return command_; }
    // The raw body, when the call sent bytes; a JSON array of numbers also counts as bytes.
    std::optional<Bytes> rawBody() const;
    // The same, moved out of the call when the reader may take it: a large body (a file's
    // bytes) then reaches the command without a copy, and the call keeps an empty body.
    std::optional<Bytes> takeRawBody() const;
    bool hasKey(const std::string& key) const;
    std::string invalidArgs(const std::string& key, const std::string& cause) const;

private:
    template <class T>
    std::expected<T, std::string> convert(const std::string& key, const Json& value) const;

    std::string command_;
    const Body& body_;
    Body* takeableBody_ = nullptr;
    const CallSite& site_;
};

// Everything a command's run function gets besides its typed arguments.
struct CommandContext {
    std::string command;
    Headers headers;
    ScopeLists scope;
    CallSite site;
    Responder responder;
};

// Where a command runs: at once on the UI thread, or as a task on the command runtime.
enum class Execution { Sync, Async };

// Type-erased command: parses its arguments, then runs (on the UI thread or the runtime).
struct CommandSpec {
    Execution execution = Execution::Async;
    // Parses the arguments on the UI thread and returns the work to do; a parse failure is
    // the error text. The work answers through the context's responder.
    std::function<std::expected<std::function<void(CommandContext&)>, std::string>(
        const ArgReader&)>
        prepare;
};

using CommandTable = std::unordered_map<std::string, CommandSpec>;

// Builds a command from a parser into a typed argument struct and a function that answers
// through the context's responder (it may answer later, from any thread).
template <class Args>
CommandSpec command(Execution execution,
                    std::function<std::expected<Args, std::string>(const ArgReader&)> parse,
                    std::function<void(Args, CommandContext&)> run) {
    CommandSpec spec;
    spec.execution = execution;
    spec.prepare = [parse = std::move(parse), run = std::move(run)](const ArgReader& reader)
        -> std::expected<std::function<void(CommandContext&)>, std::string> {
        auto args = parse(reader);
        if (!args) return std::unexpected(std::move(args.error()));
        return [run, parsed = std::make_shared<Args>(std::move(*args))](CommandContext& ctx) {
            run(std::move(*parsed), ctx);
        };
    };
    return spec;
}

// Same, for a run function that returns its outcome directly.
template <class Args>
CommandSpec simpleCommand(Execution execution,
                          std::function<std::expected<Args, std::string>(const ArgReader&)> parse,
                          std::function<Outcome(Args, CommandContext&)> run) {
    return command<Args>(execution, std::move(parse),
                         [run = std::move(run)](Args args, CommandContext& ctx) {
                             ctx.responder.respond(run(std::move(args), ctx));
                         });
}

// ---- ArgReader templates ------------------------------------------------------------------

std::string describeJsonType(const Json& value);

template <class T>
std::expected<T, std::string> ArgReader::convert(const std::string& key, const Json& value) const {
    auto mistyped = [&](const char* expected) {
        return std::unexpected(
            invalidArgs(key, "invalid type: " + describeJsonType(value) + ", expected " + expected));
    };
    if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) return mistyped("a string");
        return value.get<std::string>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) return mistyped("a boolean");
        return value.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (!value.is_number_integer() && !value.is_number_unsigned())
            return mistyped("an integer");
        if constexpr (std::is_unsigned_v<T>) {
            if (value.is_number_integer() && value.get<std::int64_t>() < 0)
                return mistyped("an unsigned integer");
            auto v = value.get<std::uint64_t>();
            if (v > std::numeric_limits<T>::max()) return mistyped("a smaller integer");
            return static_cast<T>(v);
        } else {
            if (value.is_number_unsigned() &&
                value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                return mistyped("a smaller integer");
            auto v = value.get<std::int64_t>();
            if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
                return mistyped("an integer in range");
            return static_cast<T>(v);
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!value.is_number()) return mistyped("a number");
        return value.get<T>();
    } else if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (std::is_same_v<T, std::vector<Json>>) {
        if (!value.is_array()) return mistyped("a sequence");
        return value.get<std::vector<Json>>();
    } else {
        static_assert(sizeof(T) == 0, "unsupported argument type");
    }
}

template <class T>
std::expected<T, std::string> ArgReader::required(const std::string& key) const {
    const Json* object = std::get_if<Json>(&body_);
    if (!object || !object->is_object() || !object->contains(key))
        return std::unexpected(
            invalidArgs(key, "command " + command_ + " missing required key " + key));
    return convert<T>(key, (*object)[key]);
}

template <class T>
std::expected<std::optional<T>, std::string> ArgReader::optional(const std::string& key) const {
    const Json* object = std::get_if<Json>(&body_);
    if (!object || !object->is_object() || !object->contains(key) || (*object)[key].is_null())
        return std::optional<T>{};
    auto value = convert<T>(key, (*object)[key]);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::optional<T>{std::move(*value)};
}

}  // namespace sanelo::ipc
