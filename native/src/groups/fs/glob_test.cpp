/*
 * Checks glob matching with tables. Each path row parses its pattern with PathPattern::parse and
 * matches it against splitPath of the path, and each text row uses TextPattern. The path rows show
 * that "**" spans zero or more components, that "*" and "?" stay inside one component, and that
 * matching is case-sensitive; the text rows show that "*" crosses separators.
 */
#include "groups/fs/glob.hpp"

#include <gtest/gtest.h>

namespace sanelo::glob {
namespace {

TEST(PathGlob, MatchesComponentsWithSingleAndDoubleStars) {
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
    };
    // An unclosed "[" stays literal, and a relative pattern never matches an absolute path.
    const Case cases[] = {
        {"/tmp", "/tmp", true},
        {"/tmp", "/tmp/a", false},
        {"/tmp/**", "/tmp", true},
        {"/tmp/**", "/tmp/a.html", true},
        {"/tmp/**", "/tmp/a/b/c.html", true},
        {"/tmp/**", "/tmpx/a", false},
        {"/tmp/*", "/tmp/a.html", true},
        {"/tmp/*", "/tmp/a/b.html", false},
        {"/tmp/*.html", "/tmp/.hidden.html", true},
        {"/tmp/**/*.html", "/tmp/x/y/z.html", true},
        {"/tmp/**/*.html", "/tmp/z.html", true},
        {"/tmp/**/*.html", "/tmp/x/z.pdf", false},
        {"/tmp/a?c", "/tmp/abc", true},
        {"/tmp/a?c", "/tmp/a/c", false},
        {"/tmp/[ab]x", "/tmp/bx", true},
        {"/tmp/[!ab]x", "/tmp/bx", false},
        {"/tmp/[a-c]x", "/tmp/cx", true},
        {"/tmp/[x", "/tmp/[x", true},
        {"/Tmp/**", "/tmp/a", false},
        {"/tmp/A*", "/tmp/a1", false},
        {"tmp/**", "/tmp/a", false},
    };
    // The streamed pattern and path name the failing row.
    for (const Case& c : cases)
        EXPECT_EQ(PathPattern::parse(c.pattern).matches(true, splitPath(c.path)), c.matches)
            << c.pattern << " vs " << c.path;
}

TEST(PathGlob, VariableValueIsLiteral) {
    // The value replaces a whole "$TEMP" component and its "[", "]" and "*" match only themselves,
    // so the first path matches and the next two do not.
    auto pattern = PathPattern::parse("$TEMP/**", "$TEMP", "/var/t[m]p*/");
    EXPECT_TRUE(pattern.matches(true, splitPath("/var/t[m]p*/a.html")));
    EXPECT_FALSE(pattern.matches(true, splitPath("/var/tmpx/a.html")));
    EXPECT_FALSE(pattern.matches(true, splitPath("/var/t[m]p/a.html")));
    // Only a whole "$TEMP" component is the variable.
    EXPECT_TRUE(PathPattern::parse("/x/$TEMPLATE", "$TEMP", "/t").matches(true, splitPath("/x/$TEMPLATE")));
}

TEST(TextGlob, StarsRunAcrossEveryCharacter) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // Both stars here cross "/", unlike "*" in paths; "a*b*c" fails on text that has no "c" after
    // its last "b".
    const Case cases[] = {
        {"https://**", "https://example.com/a/b?c=d", true},
        {"https://*", "https://example.com/a/b", true},
        {"mailto:*", "mailto:ana@example.com", true},
        {"mailto:*", "MAILTO:ana@example.com", false},
        {"file://**", "file:///tmp/visit.html", true},
        {"http://*", "https://example.com", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextPattern::parse(c.pattern).matches(c.text), c.matches) << c.pattern << " vs " << c.text;
}

}  // namespace
}  // namespace sanelo::glob
