/*
 * Builds the commands served only by the test build, and the call log. Each command pairs an
 * argument reader with a handler through simpleCommand: test_sequence numbers its calls from a
 * counter that all its calls share through the lambda capture, and test_channel sends its messages
 * on the given channel and then drops it. recordCall appends each call as one JSON line to a file
 * named by an environment variable.
 */
#include "ipc/test_seams.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ipc/channel.hpp"

namespace sanelo::ipc {
namespace {

struct NoArgs {};

struct ChannelArgs {
    std::shared_ptr<Channel> onEvent;
    std::vector<Json> messages;
};

}  // namespace

CommandTable testSeamCommands() {
    CommandTable table;
    // Atomic, so calls running at once still get distinct numbers; the first call answers 1.
    auto arrivals = std::make_shared<std::atomic<std::uint64_t>>(0);
    table.emplace("test_sequence",
                  simpleCommand<NoArgs>(
                      Execution::Sync, [](const ArgReader&) -> std::expected<NoArgs, std::string> { return NoArgs{}; },
                      [arrivals](NoArgs, CommandContext&) -> Outcome { return Json(++*arrivals); }));
    table.emplace("test_channel",
                  simpleCommand<ChannelArgs>(
                      Execution::Async,
                      [](const ArgReader& args) -> std::expected<ChannelArgs, std::string> {
                          // A missing or invalid onEvent is reported before messages is read.
                          auto channel = args.channel("onEvent");
                          if (!channel) return std::unexpected(channel.error());
                          auto messages = args.required<std::vector<Json>>("messages");
                          if (!messages) return std::unexpected(messages.error());
                          return ChannelArgs{std::move(*channel), std::move(*messages)};
                      },
                      [](ChannelArgs args, CommandContext&) -> Outcome {
                          // Each message is moved out in turn; the vector keeps its size, so three
                          // messages answer 3.
                          for (Json& message : args.messages) args.onEvent->send(std::move(message));
                          const auto sent = args.messages.size();
                          args.onEvent.reset();
                          return Json(sent);
                      }));
    return table;
}

void recordCall(const IpcCall& call) {
    // Opened once, at the first call; kept open for the rest of the run.
    static std::FILE* const log = [] {
        // Read once: an unset or empty variable, or a file that cannot be opened, turns logging
        // off for the whole run.
        const char* path = std::getenv("SANELO_TEST_CALL_LOG");
        return path && *path ? std::fopen(path, "a") : nullptr;
    }();
    if (!log) return;
    Json line = Json::object();
    line["cmd"] = call.command;
    // A raw body is logged by its length only; a 12-byte upload becomes {"rawBytes": 12}.
    if (const Json* args = std::get_if<Json>(&call.body)) line["args"] = *args;
    else line["args"] = Json{{"rawBytes", std::get<Bytes>(call.body).size()}};
    const std::string text = jsonExpression(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), log);
    // Flushed per line, so each call is in the file as soon as it is logged.
    std::fflush(log);
}

}  // namespace sanelo::ipc
