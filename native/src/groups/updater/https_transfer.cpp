/*
 * Fetches one HTTPS answer with libcurl and streams it to a TransferSink. httpsGet builds the
 * header list and options, then curl_easy_perform drives two callbacks that share one Transfer.
 * receive hands the status and length to the sink once, through respond, and then each body piece;
 * progress checks the abort signal, the deadline and the minimum rate. A reason stored by a
 * callback in Transfer::failure takes precedence over libcurl's own result code. statusText turns
 * a status such as 404 into "404 Not Found".
 */
#include "groups/updater/https_transfer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace sanelo::groups::updater {
namespace {

// The deleters free the easy handle and the header list on every return path of httpsGet.
struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Case-insensitive comparison; ranges::equal also requires equal lengths. The casts avoid passing
// a negative char to tolower.
bool sameHeaderName(const std::string& a, const std::string& b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

using Clock = std::chrono::steady_clock;

// "30 seconds", "1 second", "1500 ms".
std::string durationText(std::chrono::milliseconds duration) {
    // 1500 gives "1500 ms", 1000 gives "1 second" and 30000 gives "30 seconds".
    if (duration.count() % 1000 != 0) return std::to_string(duration.count()) + " ms";
    const auto seconds = duration.count() / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

std::string byteCountText(std::uint64_t bytes) {
    // 2048 gives "2 KiB", 1500 gives "1500 bytes", 1 gives "1 byte", and 0 stays "0 bytes" because
    // it is below 1024.
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// State shared with libcurl's callbacks during one perform.
// Thread contract: used by the transferring thread only (the abort flag is atomic).
struct Transfer {
    CURL* easy = nullptr;
    const TransferSink* sink = nullptr;
    const AbortSignal* abort = nullptr;
    const TransferLimits* limits = nullptr;
    // responded records that onResponse was called; reading holds the sink's decision and stays
    // true until then.
    bool responded = false;
    bool reading = true;
    // The reason to report in place of libcurl's result, set by a callback.
    std::optional<std::string> failure;
    Clock::time_point began = Clock::now();
    // The current window of the minimum rate: where it began and the body bytes before it.
    Clock::time_point windowBegan = began;
    std::uint64_t bytesBeforeWindow = 0;

    // Why the transfer must end now, if it must: the deadline passed, or the last window
    // brought too few bytes.
    std::optional<std::string> outOfTime(std::uint64_t received) {
        const Clock::time_point now = Clock::now();
        // The deadline runs from the Transfer's creation, just before the perform.
        if (limits->deadline && now - began >= *limits->deadline)
            return "the update server did not send its whole answer within " + durationText(*limits->deadline);
        // Checked only when progress is called, so a window can run past rate->window. With 10240
        // bytes per 30 seconds, a window that brought 9000 bytes fails, and one that brought 12000
        // starts a new window at now.
        if (const auto& rate = limits->minimumRate; rate && now - windowBegan >= rate->window) {
            if (received - bytesBeforeWindow < rate->bytes)
                return "the transfer from the update server was too slow: less than " + byteCountText(rate->bytes) +
                       " arrived in " + durationText(rate->window);
            windowBegan = now;
            bytesBeforeWindow = received;
        }
        return std::nullopt;
    }

    // Hands the answer's status and length to the sink once; false stops the transfer.
    bool respond() {
        // Later calls answer the first decision without asking the sink again, since httpsGet
        // calls this once more after the perform.
        if (responded) return reading;
        responded = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // libcurl gives -1 when the length is unknown, so any negative length becomes nullopt.
        auto decision = sink->onResponse(status, length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
        if (!decision) failure = std::move(decision.error());
        // An error and a plain false both stop the transfer, but only the error leaves a failure;
        // false ends it quietly.
        reading = decision && *decision;
        return reading;
    }
};

// The noexcept callback keeps exceptions out of libcurl's C frames by storing them as the failure.
// CURL_WRITEFUNC_ERROR makes the perform end with CURLE_WRITE_ERROR.
size_t receive(char* data, size_t size, size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    try {
        if (!transfer.respond()) return CURL_WRITEFUNC_ERROR;
        auto accepted = transfer.sink->onPiece({reinterpret_cast<const std::uint8_t*>(data), bytes});
        if (!accepted) {
            transfer.failure = std::move(accepted.error());
            return CURL_WRITEFUNC_ERROR;
        }
    } catch (const std::exception& e) {
        transfer.failure = e.what();
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

// Called often while bytes flow and about once a second while none do.
int progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    // Returning nonzero makes libcurl stop with CURLE_ABORTED_BY_CALLBACK; an abort stores no
    // failure, so httpsGet reports kTransferAborted.
    if (transfer.abort->aborted()) return 1;
    try {
        // Negative counts are clamped to 0 before the unsigned conversion.
        if (auto late = transfer.outOfTime(static_cast<std::uint64_t>(std::max<curl_off_t>(received, 0)))) {
            transfer.failure = std::move(*late);
            return 1;
        }
    } catch (const std::exception& e) {
        transfer.failure = e.what();
        return 1;
    }
    return 0;
}

void initialiseCurlOnce() {
    static std::once_flag once;
    // curl_global_init is not thread-safe, so it runs exactly once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::expected<long, std::string> httpsGet(const TransferRequest& request, const TransferSink& sink,
                                          const AbortSignal& abort) {
    if (abort.aborted()) return std::unexpected(std::string(kTransferAborted));
    initialiseCurlOnce();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return std::unexpected(std::string("could not start a transfer"));

    bool acceptSet = false;
    std::unique_ptr<curl_slist, ListDeleter> headers;
    // curl_slist_append returns the list's head, which may be the same pointer, or null on
    // failure, leaving the old list in place. Releasing first keeps reset from freeing a list that
    // is still in use; a failed append drops only that line.
    auto add = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown) {
            (void)headers.release();
            headers.reset(grown);
        }
    };
    for (const auto& [name, value] : request.headers) {
        // An Accept header from the caller, in any letter case, replaces request.accept.
        acceptSet = acceptSet || sameHeaderName(name, "Accept");
        // "Name;" is libcurl's way to send a header with an empty value.
        add(value.empty() ? name + ";" : name + ": " + value);
    }
    if (!acceptSet) add("Accept: " + request.accept);

    Transfer transfer{easy.get(), &sink, &abort, &request.limits};
    // Zeroed, so that an empty buffer after the perform means libcurl wrote no message.
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    // HTTPS for the first request and for every redirect.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals for its timeouts, which a worker thread must not receive.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes libcurl check that the certificate names the requested host.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string extraCa = request.extraTrustedCa ? request.extraTrustedCa->string() : std::string();
    // The extra CA file takes the place of the bundle file; the system's CA folder stays trusted.
    if (!extraCa.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, extraCa.c_str());
    if (request.proxy) curl_easy_setopt(h, CURLOPT_PROXY, request.proxy->c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.limits.connect.count()));
    // libcurl ends the transfer when less than one byte per second arrives for limits.silence's
    // count of seconds, that is, when the server stays silent that long.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.limits.silence.count()));
    if (request.timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
    // Large pieces: fewer progress messages for the same bytes.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    // The transfer-info callback is called only while progress reporting is on.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode result = curl_easy_perform(h);
    // A stored reason comes first: it explains a write error or an abort better than libcurl's
    // code does.
    if (transfer.failure) return std::unexpected(std::move(*transfer.failure));
    if (result == CURLE_ABORTED_BY_CALLBACK) return std::unexpected(std::string(kTransferAborted));
    // The sink answered false: a write error with no failure stored ends the transfer without an
    // error, and the status is still returned.
    if (result == CURLE_WRITE_ERROR && !transfer.reading) {
        // The sink ended the transfer quietly.
    } else if (result != CURLE_OK) {
        return std::unexpected(std::string(errorText[0] ? errorText : curl_easy_strerror(result)));
    }
    // An empty body never reached the write callback.
    if (!transfer.respond() && transfer.failure) return std::unexpected(std::move(*transfer.failure));
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// Linear search in the table; a status that is not listed comes back as the bare number, such as
// "418".
std::string statusText(long status) {
    static constexpr std::pair<long, const char*> kReasons[] = {
        {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non-Authoritative Information"},
        {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"},
        {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
        {304, "Not Modified"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
        {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
        {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
        {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"},
        {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
        {429, "Too Many Requests"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
        {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
    };
    for (const auto& [code, reason] : kReasons)
        if (code == status) return std::to_string(status) + " " + reason;
    return std::to_string(status);
}

}  // namespace sanelo::groups::updater
