/*
 * Tests how raw IPC requests and page messages become calls, how origins are classified as local,
 * and Z85 encoding. The helpers build a POST request from a header list, starting from
 * `validHeaders`, which passes every check. `without` and `with` then drop or replace single
 * headers, so each case differs from that passing request in only one or two places.
 */
#include <gtest/gtest.h>

#include "ipc/origin.hpp"
#include "ipc/request.hpp"
#include "ipc/z85.hpp"

namespace sanelo::ipc {
namespace {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Body text is copied byte for byte into the request; the default URL's path percent-decodes to
// "plugin:sql|execute", the command the well-formed test expects.
platform::HttpRequest request(HeaderList headers, std::string body = "{}",
                              std::string url = "ipc://localhost/plugin%3Asql%7Cexecute") {
    return platform::HttpRequest{"POST", std::move(url), std::move(headers),
                                 std::vector<std::uint8_t>(body.begin(), body.end())};
}

// Ipc-Error is 4294967295, the largest unsigned 32-bit value, so this baseline also shows the
// upper bound is accepted.
HeaderList validHeaders() {
    return {{"Ipc-Invoke-Key", "key"},
            {"Origin", "shell://localhost"},
            {"Ipc-Callback", "17"},
            {"Ipc-Error", "4294967295"},
            {"Content-Type", "application/json"}};
}

HeaderList without(HeaderList headers, std::string_view name) {
    // Names are compared exactly and case-sensitively, and every matching entry is erased,
    // duplicates included.
    std::erase_if(headers, [&](const auto& header) { return header.first == name; });
    return headers;
}

HeaderList with(HeaderList headers, std::string name, std::string value) {
    // Dropping first leaves exactly one header with this name, placed at the end of the list.
    headers = without(std::move(headers), name);
    headers.emplace_back(std::move(name), std::move(value));
    return headers;
}

TEST(ParseIpcRequest, AcceptsAWellFormedCall) {
    // An unknown extra header does not fail the parse; it is kept under its lowercased name, so
    // "X-Extra" is read back as "x-extra".
    auto call = parseIpcRequest(request(with(validHeaders(), "X-Extra", "1"), R"({"db":"sqlite:patients.db"})"));
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->command, "plugin:sql|execute");
    EXPECT_EQ(call->invokeKey, "key");
    EXPECT_EQ(call->origin, "shell://localhost");
    EXPECT_EQ(call->callbackId, 17u);
    EXPECT_EQ(call->errorId, 4294967295u);
    EXPECT_EQ(std::get<Json>(call->body), (Json{{"db", "sqlite:patients.db"}}));
    EXPECT_EQ(call->headers.at("x-extra"), "1");
}

// Cases whose body is the broken "{" still report a header error, which shows header checks answer
// before the body is parsed.
TEST(ParseIpcRequest, FirstFailingCheckAnswers) {
    const HeaderList base = validHeaders();
    struct Case {
        const char* name;
        HeaderList headers;
        std::string body;
        std::string error;
    } cases[] = {
        // The checks run in order, so each missing header wins over everything after it.
        {"no key, no origin", without(without(base, "Ipc-Invoke-Key"), "Origin"), "{", "missing Ipc-Invoke-Key header"},
        {"key not text", with(base, "Ipc-Invoke-Key", "k\x01y"), "{}", "Ipc-Invoke-Key header value must be text"},
        {"no origin, no callback", without(without(base, "Origin"), "Ipc-Callback"), "{}", "missing Origin header"},
        {"opaque origin", with(base, "Origin", "null"), "{}", "Origin header is not a valid URL"},
        {"origin not a URL", with(base, "Origin", "shell://[bad"), "{}", "Origin header is not a valid URL"},
        {"no callback", without(base, "Ipc-Callback"), "{", "missing Ipc-Callback header"},
        {"callback not decimal", with(base, "Ipc-Callback", "0x10"), "{}",
         "Ipc-Callback header value must be a decimal unsigned 32-bit number"},
        {"callback too large", with(base, "Ipc-Callback", "4294967296"), "{}",
         "Ipc-Callback header value must be a decimal unsigned 32-bit number"},
        {"callback negative", with(base, "Ipc-Callback", "-1"), "{}",
         "Ipc-Callback header value must be a decimal unsigned 32-bit number"},
        {"no error id", without(base, "Ipc-Error"), "{", "missing Ipc-Error header"},
        {"error id empty", with(base, "Ipc-Error", ""), "{}",
         "Ipc-Error header value must be a decimal unsigned 32-bit number"},
        {"unparsable type", with(base, "Content-Type", "json"), "{}", "unknown content type"},
        {"other type", with(base, "Content-Type", "Text/HTML; charset=utf-8"), "{}",
         "content type text/html is not implemented"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto call = parseIpcRequest(request(c.headers, c.body));
        ASSERT_FALSE(call);
        EXPECT_EQ(call.error(), c.error);
    }

    // With every header valid, invalid JSON reports the JSON library's parse exception text, so
    // only its prefix is checked.
    auto broken = parseIpcRequest(request(base, "{\"a\":"));
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("[json.exception.parse_error")) << broken.error();
}

TEST(ParseIpcRequest, BodyByContentType) {
    // An empty body under a JSON content type becomes an empty object rather than a parse error.
    auto empty = parseIpcRequest(request(validHeaders(), ""));
    ASSERT_TRUE(empty);
    EXPECT_EQ(std::get<Json>(empty->body), Json::object());

    auto raw = parseIpcRequest(request(with(validHeaders(), "Content-Type", "application/octet-stream"), "\x01\x02"));
    ASSERT_TRUE(raw);
    EXPECT_EQ(std::get<Bytes>(raw->body), (Bytes{1, 2}));

    // With no Content-Type header the body is kept as raw bytes, as with application/octet-stream.
    auto untyped = parseIpcRequest(request(without(validHeaders(), "Content-Type"), "abc"));
    ASSERT_TRUE(untyped);
    EXPECT_EQ(std::get<Bytes>(untyped->body), (Bytes{'a', 'b', 'c'}));
}

// Query and fragment are dropped before decoding, so "%2F" yields a slash inside the command.
// Invalid or cut-off UTF-8 turns into the replacement character (EF BF BD), malformed escapes stay
// literal, and an empty path gives an empty command.
TEST(ParseIpcRequest, CommandIsThePercentDecodedPath) {
    struct Case {
        const char* url;
        const char* command;
    } cases[] = {
        {"ipc://localhost/greet", "greet"},
        {"ipc://localhost/plugin%3A__SHELL_CHANNEL__%7Cfetch", "plugin:__SHELL_CHANNEL__|fetch"},
        {"ipc://localhost/a%2Fb?x=1#y", "a/b"},
        {"ipc://localhost/caf%C3%A9", "caf\xC3\xA9"},
        {"ipc://localhost/bad%FFbyte", "bad\xEF\xBF\xBD" "byte"},
        {"ipc://localhost/cut%E2%82", "cut\xEF\xBF\xBD"},
        {"ipc://localhost/not%zzhex%4", "not%zzhex%4"},
        {"ipc://localhost", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto call = parseIpcRequest(request(validHeaders(), "{}", c.url));
        ASSERT_TRUE(call);
        EXPECT_EQ(call->command, c.command);
    }
}

TEST(ParsePageMessage, ReadsTheCallAndTakesTheOriginFromThePage) {
    // The origin comes from the second argument, not the message. Header names are lowercased and
    // values become strings (2 becomes "2"), the error id is accepted as the string "6", and the
    // extra option flag does not fail the parse.
    auto call = parsePageMessage(
        R"({"cmd":"plugin:fs|write_file","callback":5,"error":"6","payload":[1,2,3],
            "options":{"headers":{"Path":"/tmp/x","Count":2},"customProtocolIpcBlocked":true},
            "__SHELL_INVOKE_KEY__":"key"})",
        "shell://localhost/index.html");
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->command, "plugin:fs|write_file");
    EXPECT_EQ(call->invokeKey, "key");
    EXPECT_EQ(call->callbackId, 5u);
    EXPECT_EQ(call->errorId, 6u);
    EXPECT_EQ(call->origin, "shell://localhost/index.html");
    EXPECT_EQ(call->headers, (Headers{{"path", "/tmp/x"}, {"count", "2"}}));
    EXPECT_EQ(std::get<Json>(call->body), Json::array({1, 2, 3}));

    // A missing payload becomes an empty object, and an empty page origin is still accepted.
    auto noPayload = parsePageMessage(R"({"cmd":"greet","callback":1,"error":2,"__SHELL_INVOKE_KEY__":"k"})", "");
    ASSERT_TRUE(noPayload);
    EXPECT_EQ(std::get<Json>(noPayload->body), Json::object());

    // Each is rejected: a non-object, truncated JSON, no cmd, no invoke key, and a negative
    // callback.
    for (const char* malformed : {"[]", "{", R"({"callback":1,"error":2,"__SHELL_INVOKE_KEY__":"k"})",
                                  R"({"cmd":"greet","callback":1,"error":2})",
                                  R"({"cmd":"greet","callback":-1,"error":2,"__SHELL_INVOKE_KEY__":"k"})"}) {
        SCOPED_TRACE(malformed);
        EXPECT_FALSE(parsePageMessage(malformed, "shell://localhost/"));
    }
}

// An address is local only when its scheme and host equal those of a served origin, compared
// case-insensitively and on any port. A longer host such as "localhost.evil.example" or
// "ipc.localhost" is not local, and neither is "null" or an empty string.
TEST(Origin, TheSchemeAndHostOfAnOriginTheShellServesAreLocal) {
    const std::vector<std::string> shell{"shell://localhost", "ipc://localhost/"};
    struct Case {
        const char* address;
        bool local;
    } cases[] = {
        {"shell://localhost", true},
        {"shell://localhost/index.html", true},
        {"SHELL://LOCALHOST/", true},
        {"shell://localhost:8080", true},
        {"ipc://localhost", true},
        {"ipc://localhost:1/greet", true},
        {"shell://localhost.evil.example", false},
        {"shell://ipc.localhost", false},
        {"ipc://example.com", false},
        {"http://localhost", false},
        {"http://ipc.localhost", false},
        {"https://example.com", false},
        {"null", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(OriginClassifier(shell).classify(c.address).local, c.local);
    }
}

TEST(Z85, EncodesTheReferenceVector) {
    // Eight bytes form two 4-byte groups, so the result is ten characters.
    const std::uint8_t bytes[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85Encode(bytes), "HelloWorld");
}

}  // namespace
}  // namespace sanelo::ipc
