// The analytics service's event intake over HTTPS (libcurl).
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "ipc/command.hpp"

namespace sanelo::groups::aptabase {

// Where the intake is. The product uses its region's host and the system's trusted CAs only;
// tests name a loopback address and trust their own CA in addition.
struct ServiceAddress {
    std::string baseUrl;  // scheme and host, no final slash
    std::optional<std::filesystem::path> extraTrustedCa;
};

// The region's host for an application key ("A-EU-..." -> the EU host); nullopt when the
// key names no region this client knows.
std::optional<ServiceAddress> serviceForKey(const std::string& appKey);

// The path of the event intake on the service's host.
inline constexpr const char* kEventsPath = "/api/v0/events";

// Thread contract: immutable after construction; send() from any thread (each call has its
// own transfer).
class AnalyticsClient {
public:
    AnalyticsClient(ServiceAddress service, std::string appKey,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Posts a JSON array of events. Answers the HTTP status, or why the service could not be
    // reached (no connection, TLS failure, timeout). The request is given up once `deadline`
    // passes or once `cancel` is set.
    std::expected<long, std::string> send(const ipc::Json& events,
                                          std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt,
                                          const std::atomic<bool>* cancel = nullptr) const;

private:
    ServiceAddress service_;
    std::string appKey_;
    std::chrono::milliseconds timeout_;
};

}  // namespace sanelo::groups::aptabase
