// One HTTPS GET of the updater (libcurl): HTTPS only, redirects included; no stuck transfer
// (connect and silence limits, and optionally an overall deadline or a minimum rate, so that a
// server that trickles its answer cannot hold the transfer open for ever); the body is handed
// on piece by piece and can be refused at any point; a transfer can be aborted from another
// thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace sanelo::groups::updater {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// At least `bytes` of the body in every `window` of the transfer, counted from its start.
struct MinimumRate {
    std::uint64_t bytes = 0;
    std::chrono::milliseconds window{0};
};

struct TransferLimits {
    // A connection (TLS included) not open by then fails.
    std::chrono::milliseconds connect{std::chrono::seconds(10)};
    // A transfer that receives nothing for this long fails.
    std::chrono::seconds silence{std::chrono::seconds(30)};
    // A transfer not complete this long after its start fails, however steadily bytes arrive.
    std::optional<std::chrono::milliseconds> deadline;
    // A transfer that receives less than this fails at the end of that window.
    std::optional<MinimumRate> minimumRate;
};

struct TransferRequest {
    std::string url;
    // The caller's headers; `Accept` is added unless they set it.
    HeaderPairs headers;
    std::string accept;
    std::string userAgent;
    // The caller's limit on the whole transfer.
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy;
    // Trusted besides the system's CAs (tests).
    std::optional<std::filesystem::path> extraTrustedCa;
    TransferLimits limits;
};

// What the caller does with the answer. Both functions run on the transferring thread.
struct TransferSink {
    // Called once the final answer's headers are in (before its first piece, or at the end of
    // an empty body): true reads the body, false ends the transfer quietly, an error ends it
    // with that text.
    std::function<std::expected<bool, std::string>(long status, std::optional<std::uint64_t> contentLength)>
        onResponse;
    // A piece of the body; an error ends the transfer with that text.
    std::function<std::expected<void, std::string>(std::span<const std::uint8_t> piece)> onPiece;
};

// Set from any thread to end a running transfer at its next progress tick.
// Thread contract: thread-safe.
class AbortSignal {
public:
    void abort() { aborted_.store(true); }
    bool aborted() const { return aborted_.load(); }

private:
    std::atomic<bool> aborted_{false};
};

// Runs the GET to its end. Answers the final status, or why it failed: the sink's text, or
// the HTTP client's own text for a network, TLS, protocol or timeout failure.
std::expected<long, std::string> httpsGet(const TransferRequest& request, const TransferSink& sink,
                                          const AbortSignal& abort);

// "404 Not Found": the status with its standard reason (the number alone when unknown).
std::string statusText(long status);

// The text answered when a transfer was aborted.
inline constexpr const char* kTransferAborted = "the transfer was cancelled because the program is closing";

}  // namespace sanelo::groups::updater
