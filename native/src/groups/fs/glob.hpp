// Glob patterns of the scope entries: "*" (any run of characters), "?" (one character) and
// bracket classes ("[abc]", "[a-z]", "[!x]"). Path patterns split on "/" and add "**", a whole
// component that matches any number of components; URL patterns match the whole text and let
// "*" and "**" run across "/".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace sanelo::glob {

struct AnyRun {};
struct AnyChar {};
struct CharClass {
    std::vector<std::pair<char, char>> ranges;
    bool negated = false;
};
using Token = std::variant<char, AnyRun, AnyChar, CharClass>;

// A pattern over one stretch of text (a path component, or a whole URL).
// Thread contract: immutable after construction; share freely.
class TextPattern {
public:
    TextPattern() = default;
    static TextPattern parse(std::string_view pattern);
    static TextPattern literal(std::string_view text);

    bool matches(std::string_view text) const;
    bool isLiteral() const;
    // The literal text; only meaningful when isLiteral().
    std::string literalText() const;

private:
    friend class PathPattern;
    std::vector<Token> tokens_;
};

// One component of a path pattern: a text pattern, or "**".
struct PathComponentPattern {
    bool anyComponents = false;
    TextPattern text;
};

// A path pattern: absolute when it starts with "/"; components are separated by "/".
// Thread contract: immutable after construction; share freely.
class PathPattern {
public:
    PathPattern() = default;
    PathPattern(bool absolute, std::vector<PathComponentPattern> components)
        : absolute_(absolute), components_(std::move(components)) {}

    // `variable` (such as "$TEMP") is replaced by `value` where it forms the start of a
    // component run (followed by "/" or the end); the value's characters are literal.
    static PathPattern parse(std::string_view pattern, std::string_view variable = {},
                             std::string_view value = {});

    // `components` of a normalised path (no ".", "..", or empty components).
    bool matches(bool absolute, const std::vector<std::string>& components) const;

    bool absolute() const { return absolute_; }
    const std::vector<PathComponentPattern>& components() const { return components_; }

private:
    bool absolute_ = false;
    std::vector<PathComponentPattern> components_;
};

// Splits a path on "/" and drops empty and "." components.
std::vector<std::string> splitPath(std::string_view path);

}  // namespace sanelo::glob
