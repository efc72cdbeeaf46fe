/*
 * Parses addresses with libcurl's URL API and sorts the address of a call against the shell's own
 * pages. originOf hands the text to a curl URL handle and reads back the scheme, host and port
 * through part, which lower-cases each one. OriginClassifier parses its shell origins once, at
 * construction, and classify then compares scheme and host only.
 */
#include "ipc/origin.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace sanelo::ipc {
namespace {

// Lets a unique_ptr free a curl URL handle, so every return path in originOf releases it.
struct CurlUrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;

struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// One part of the parsed URL, lower-cased in ASCII only (adding 32 maps 'A'..'Z' onto 'a'..'z');
// empty when curl reports no such part, as for the port of an address that names none.
std::string part(CURLU* handle, CURLUPart which) {
    char* raw = nullptr;
    if (curl_url_get(handle, which, &raw, 0) != CURLUE_OK) return {};
    CurlText text(raw);
    std::string value = text ? text.get() : "";
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return value;
}

}  // namespace

std::optional<UrlOrigin> originOf(std::string_view text) {
    // curl needs a terminated string; a NUL inside the text can never be a URL.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    CurlUrl handle(curl_url());
    if (!handle) return std::nullopt;
    const std::string terminated(text);
    // CURLU_NON_SUPPORT_SCHEME lets schemes that libcurl does not speak itself, such as a custom
    // one, parse too; any other parse failure gives nullopt.
    if (curl_url_set(handle.get(), CURLUPART_URL, terminated.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    UrlOrigin origin{part(handle.get(), CURLUPART_SCHEME), part(handle.get(), CURLUPART_HOST),
                     part(handle.get(), CURLUPART_PORT)};
    if (origin.scheme.empty()) return std::nullopt;
    return origin;
}

OriginClassifier::OriginClassifier(const std::vector<std::string>& shellOrigins) {
    // A shell origin that does not parse is skipped without notice, so it can never match.
    for (const std::string& served : shellOrigins)
        if (auto shell = originOf(served)) shell_.push_back(std::move(*shell));
}

config::RequestOrigin OriginClassifier::classify(std::string_view address, const std::optional<UrlOrigin>& parsed) const {
    if (parsed) {
        for (const UrlOrigin& shell : shell_)
            if (parsed->scheme == shell.scheme && parsed->host == shell.host) return config::RequestOrigin::localPage();
    }
    // The raw address text is kept, not the parsed form; an address that did not parse always
    // lands here.
    return config::RequestOrigin::remotePage(std::string(address));
}

}  // namespace sanelo::ipc
