/*
 * Sends a batch of analytics events as one HTTPS POST per call, each through its own libcurl easy
 * handle. serviceForKey picks the host from the key's region prefix, and constructing a client
 * initialises libcurl once per process. send narrows the timeout to the deadline, sets headers,
 * body, TLS checks and an optional cancel callback, then runs the transfer on the calling thread.
 * It returns the status code or curl's error text, and RAII wrappers free the handle and header
 * list on every return.
 */
#include "groups/aptabase/analytics_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace sanelo::groups::aptabase {
namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// The answer's body is not used.
size_t discardBody(char*, size_t size, size_t count, void*) noexcept { return size * count; }

// Called by libcurl while a transfer runs (at least once a second); a set flag ends it.
int stopWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    // A nonzero answer makes libcurl abort the transfer, which curl_easy_perform reports as an
    // error.
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

void initialiseCurlOnce() {
    static std::once_flag once;
    // curl_global_init must not run concurrently with other libcurl calls; call_once runs it once
    // even when clients are built on several threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl_slist_append returns the new head, or null on failure, in which case the old list is kept
// and still owned. On success the old nodes belong to the new list, so they are released first to
// avoid freeing them twice.
HeaderList appendHeader(HeaderList list, const std::string& header) {
    curl_slist* grown = curl_slist_append(list.get(), header.c_str());
    if (!grown) return list;
    (void)list.release();
    return HeaderList(grown);
}

}  // namespace

std::optional<ServiceAddress> serviceForKey(const std::string& appKey) {
    // Only the "A-EU-" and "A-US-" prefixes map to a host; any other key gives nullopt.
    if (appKey.starts_with("A-EU-")) return ServiceAddress{"https://eu.aptabase.com", std::nullopt};
    if (appKey.starts_with("A-US-")) return ServiceAddress{"https://us.aptabase.com", std::nullopt};
    return std::nullopt;
}

AnalyticsClient::AnalyticsClient(ServiceAddress service, std::string appKey, std::chrono::milliseconds timeout)
    : service_(std::move(service)), appKey_(std::move(appKey)), timeout_(timeout) {
    initialiseCurlOnce();
}

std::expected<long, std::string> AnalyticsClient::send(const ipc::Json& events,
                                                      std::optional<std::chrono::steady_clock::time_point> deadline,
                                                      const std::atomic<bool>* cancel) const {
    std::chrono::milliseconds timeout = timeout_;
    if (deadline) {
        // With a deadline 5 s away and the default 30 s timeout, the request gets 5000 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
        // An expired deadline returns before any handle is made or any connection is tried.
        if (left <= std::chrono::milliseconds::zero()) return std::unexpected(std::string("no time was left for the request"));
        timeout = std::min(timeout, left);
    }
    EasyHandle easy(curl_easy_init());
    if (!easy) return std::unexpected(std::string("could not start a transfer"));
    const std::string url = service_.baseUrl + kEventsPath;
    const std::string body = events.dump();
    HeaderList headers;
    headers = appendHeader(std::move(headers), "App-Key: " + appKey_);
    headers = appendHeader(std::move(headers), "Content-Type: application/json");

    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Only HTTPS, and no redirects: the key goes to the configured host and nowhere else.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Without NOSIGNAL, libcurl may use signals for timeouts, which is not usable from several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The connect phase gets at most 10 s, or less when the whole timeout is shorter, e.g. 4 s for
    // a 4 s timeout.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<std::chrono::milliseconds>(
                                                        timeout, std::chrono::seconds(10)).count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    if (cancel) {
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, stopWhenCancelled);
        // The callback data is a void pointer, hence the const_cast; stopWhenCancelled only loads
        // the flag.
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
        // libcurl calls the transfer-info callback only when progress reporting is switched on.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // CURLOPT_POSTFIELDS does not copy the data, so body must stay alive until curl_easy_perform
    // returns, which it does as a local.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discardBody);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // The extra CA file joins the system's CA folder, which stays trusted.
    const std::string extraCa = service_.extraTrustedCa ? service_.extraTrustedCa->string() : std::string();
    if (!extraCa.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, extraCa.c_str());

    CURLcode result = curl_easy_perform(h);
    // Any HTTP answer, including 4xx and 5xx, is not an error here; the status is returned for the
    // caller to judge.
    if (result != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(result)));
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace sanelo::groups::aptabase
