/*
 * Tests the IPC argument reader and the responder. A small Args struct is parsed through
 * ArgReader's typed required and optional accessors, and the tests check both the decoded values
 * and the exact error text, which names the argument and the command. Further tests check that a
 * Responder and its copies deliver one outcome only, and that rawBody and takeRawBody accept a
 * byte body or a JSON array of numbers, with takeRawBody moving a mutable byte buffer instead of
 * copying it.
 */
#include <gtest/gtest.h>

#include "ipc/command.hpp"

namespace sanelo::ipc {
namespace {

struct Args {
    std::string name;
    std::optional<std::uint32_t> count;
};

// Stops at the first failing key, so a body where both keys are bad reports only the name error;
// optional returns an expected holding an optional, so *count is itself a std::optional.
std::expected<Args, std::string> parse(const ArgReader& reader) {
    auto name = reader.required<std::string>("name");
    if (!name) return std::unexpected(name.error());
    auto count = reader.optional<std::uint32_t>("count");
    if (!count) return std::unexpected(count.error());
    return Args{*name, *count};
}

// ArgReader is built over a Body and a CallSite, so the JSON is first copied into a mutable Body;
// "greet" is the command name that every error message quotes.
std::expected<Args, std::string> parseBody(const Json& body) {
    CallSite site;
    Body owned = body;
    return parse(ArgReader("greet", owned, site));
}

TEST(ArgReader, TypedArgumentsAndTheirErrors) {
    auto ok = parseBody({{"name", "Ana"}, {"count", 3}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->name, "Ana");
    EXPECT_EQ(ok->count, 3u);
    // A null value for an optional key gives an empty count, not an error.
    EXPECT_FALSE(parseBody({{"name", "Ana"}, {"count", nullptr}})->count.has_value());

    EXPECT_EQ(parseBody(Json::object()).error(),
              "invalid args `name` for command `greet`: command greet missing required key name");
    EXPECT_EQ(parseBody({{"name", 5}}).error(),
              "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string");
    // A negative number is rejected rather than wrapped into a large uint32_t.
    EXPECT_EQ(parseBody({{"name", "Ana"}, {"count", -1}}).error(),
              "invalid args `count` for command `greet`: invalid type: integer `-1`, expected an unsigned integer");
}

TEST(Responder, OnlyTheFirstAnswerCounts) {
    std::vector<Outcome> seen;
    Responder responder([&](Outcome outcome) { seen.push_back(std::move(outcome)); });
    // The copy shares the once-only state with the original, so the copy's resolve wins and the
    // later reject on the original is dropped.
    Responder copy = responder;
    copy.resolve(Json(1));
    responder.reject("late");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<Json>(*seen[0]), Json(1));
}

TEST(ArgReader, RawBodyFromBytesOrNumberArray) {
    CallSite site;
    Body bytes = Bytes{1, 2, 255};
    EXPECT_EQ(ArgReader("write_file", bytes, site).rawBody(), (Bytes{1, 2, 255}));
    Body array = Json::array({1, 2, 255});
    EXPECT_EQ(ArgReader("write_file", array, site).rawBody(), (Bytes{1, 2, 255}));
    // 256 does not fit in a byte, so the whole conversion fails instead of truncating.
    Body outOfRange = Json::array({1, 256});
    EXPECT_FALSE(ArgReader("write_file", outOfRange, site).rawBody());
    Body object = Json::object();
    EXPECT_FALSE(ArgReader("write_file", object, site).rawBody());
}

TEST(ArgReader, TakesALargeBodyWithoutCopyingIt) {
    CallSite site;
    Body body = Bytes(1 << 20, 7);
    const std::uint8_t* storage = std::get<Bytes>(body).data();
    // Taking from a mutable Bytes body moves the buffer: the same data pointer comes back and the
    // source is left empty.
    auto taken = ArgReader("write_file", body, site).takeRawBody();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->data(), storage);
    EXPECT_TRUE(std::get<Bytes>(body).empty());

    // A reader over a body it may not change copies; an array of numbers is converted.
    const Body kept = Bytes{1, 2};
    EXPECT_EQ(ArgReader("write_file", kept, site).takeRawBody(), (Bytes{1, 2}));
    EXPECT_EQ(std::get<Bytes>(kept), (Bytes{1, 2}));
    Body array = Json::array({3, 4});
    EXPECT_EQ(ArgReader("write_file", array, site).takeRawBody(), (Bytes{3, 4}));
}

}  // namespace
}  // namespace sanelo::ipc
