/*
 * Settles calls through Responder, whose copies share one state so that only the first outcome is
 * delivered. Also describes JSON values for argument errors, and reads raw bodies and channel ids
 * for ArgReader.
 */
#include "ipc/command.hpp"

#include <atomic>
#include <utility>

namespace sanelo::ipc {

// Shared by every copy of a Responder; answered records that some copy has already responded.
struct Responder::State {
    Deliver deliver;
    std::atomic<bool> answered{false};
};

Responder::Responder(Deliver deliver) : state_(std::make_shared<State>()) {
    state_->deliver = std::move(deliver);
}

void Responder::respond(Outcome outcome) const {
    // exchange returns the previous flag, so of several concurrent calls exactly one sees false
    // and delivers. A default-constructed Responder has no state and ignores every outcome.
    if (!state_ || state_->answered.exchange(true)) return;
    if (state_->deliver) state_->deliver(std::move(outcome));
}

// Names the JSON type found, with its value where short. For example, 3.5 gives "floating point
// `3.5`", and a string value keeps its JSON quotes.
std::string describeJsonType(const Json& value) {
    auto text = [&] { return value.dump(-1, ' ', false, Json::error_handler_t::replace); };
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "integer `" + text() + "`";
        case Json::value_t::number_float: return "floating point `" + text() + "`";
        case Json::value_t::string: return "string " + text();
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

ArgReader::ArgReader(std::string command, const Body& body, const CallSite& site)
    : command_(std::move(command)), body_(body), site_(site) {}

ArgReader::ArgReader(std::string command, Body& body, const CallSite& site)
    : command_(std::move(command)), body_(body), takeableBody_(&body), site_(site) {}

std::string ArgReader::invalidArgs(const std::string& key, const std::string& cause) const {
    return "invalid args `" + key + "` for command `" + command_ + "`: " + cause;
}

bool ArgReader::hasKey(const std::string& key) const {
    const Json* object = std::get_if<Json>(&body_);
    return object && object->is_object() && object->contains(key);
}

// A Bytes body is copied out. A JSON array counts only if every element is an integer from 0 to
// 255: [1,300] or [-1] give nothing, and [] gives empty bytes.
std::optional<Bytes> ArgReader::rawBody() const {
    if (const Bytes* bytes = std::get_if<Bytes>(&body_)) return *bytes;
    const Json& json = std::get<Json>(body_);
    if (!json.is_array()) return std::nullopt;
    Bytes out;
    out.reserve(json.size());
    for (const Json& item : json) {
        // The sign is checked as int64 before reading the value as uint64, so negatives are never
        // reinterpreted as large numbers.
        if (!item.is_number_unsigned() && !(item.is_number_integer() && item.get<std::int64_t>() >= 0))
            return std::nullopt;
        auto v = item.get<std::uint64_t>();
        if (v > 255) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// Moves the bytes only for a reader built on a mutable Body holding Bytes, leaving an empty vector
// behind; otherwise it copies through rawBody.
std::optional<Bytes> ArgReader::takeRawBody() const {
    if (takeableBody_)
        if (Bytes* bytes = std::get_if<Bytes>(takeableBody_)) return std::exchange(*bytes, Bytes{});
    return rawBody();
}

// "__CHANNEL__:42" yields callback id 42. At most ten digits are allowed, enough for 4294967295,
// and a uint64 cannot overflow on ten digits. Leading zeros are accepted, so "007" is 7, and
// "4294967296" fails the range check.
std::expected<std::shared_ptr<Channel>, std::string> ArgReader::channel(const std::string& key) const {
    auto text = required<std::string>(key);
    if (!text) return std::unexpected(text.error());
    static constexpr std::string_view prefix = "__CHANNEL__:";
    if (!text->starts_with(prefix))
        return std::unexpected(invalidArgs(key, "invalid channel value"));
    std::string digits = text->substr(prefix.size());
    std::uint32_t id = 0;
    if (digits.empty() || digits.size() > 10) return std::unexpected(invalidArgs(key, "invalid channel id"));
    std::uint64_t acc = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::unexpected(invalidArgs(key, "invalid channel id"));
        acc = acc * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (acc > 0xffffffffu) return std::unexpected(invalidArgs(key, "invalid channel id"));
    id = static_cast<std::uint32_t>(acc);
    // A call site without openChannel cannot make channels, so the argument is reported as
    // invalid.
    if (!site_.openChannel) return std::unexpected(invalidArgs(key, "channels are not available"));
    return site_.openChannel(id);
}

}  // namespace sanelo::ipc
