/*
 * Turns glob text into token lists and matches them. Each pattern character carries a literal
 * flag, set only for the characters of a substituted variable value, so wildcards in such a value
 * stand for themselves. TextPattern::matches walks one string with a single backtrack point at the
 * last star. PathPattern splits on '/' into component patterns, and matches checks them against
 * splitPath's component list with a reachability table.
 */
#include "groups/fs/glob.hpp"

#include <cstddef>
#include <optional>

namespace sanelo::glob {
namespace {

// One character of a pattern, and whether it stands for itself whatever it is.
struct PatternChar {
    char c;
    bool literal;
};

// On success moves `i` to the closing bracket so the caller's loop resumes after it; on failure
// `i` is untouched. A ']' right after the bracket or the negation mark is a member: "[]a]" holds
// ']' and 'a'.
std::optional<CharClass> parseClass(const std::vector<PatternChar>& chars, std::size_t& i) {
    // chars[i] is the opening bracket.
    std::size_t j = i + 1;
    CharClass cls;
    if (j < chars.size() && !chars[j].literal && (chars[j].c == '!' || chars[j].c == '^')) {
        cls.negated = true;
        ++j;
    }
    bool first = true;
    while (j < chars.size()) {
        char c = chars[j].c;
        if (c == ']' && !chars[j].literal && !first) {
            i = j;
            return cls;
        }
        // A '-' makes a range unless the closing bracket follows it: "[a-z]" is one range, "[a-]"
        // holds 'a' and '-'.
        if (j + 2 < chars.size() && chars[j + 1].c == '-' && !chars[j + 1].literal &&
            !(chars[j + 2].c == ']' && !chars[j + 2].literal)) {
            cls.ranges.emplace_back(c, chars[j + 2].c);
            j += 3;
        } else {
            cls.ranges.emplace_back(c, c);
            ++j;
        }
        first = false;
    }
    return std::nullopt;  // unclosed: the bracket is an ordinary character
}

std::vector<Token> tokenize(const std::vector<PatternChar>& chars) {
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const PatternChar& pc = chars[i];
        if (pc.literal) {
            tokens.emplace_back(pc.c);
            continue;
        }
        switch (pc.c) {
            case '*':
                // "**" inside a component behaves as "*": runs of stars collapse.
                if (tokens.empty() || !std::holds_alternative<AnyRun>(tokens.back()))
                    tokens.emplace_back(AnyRun{});
                break;
            case '?': tokens.emplace_back(AnyChar{}); break;
            // An unclosed class such as "[ab" becomes a literal '[' followed by the tokens 'a' and
            // 'b'.
            case '[': {
                std::size_t end = i;
                if (auto cls = parseClass(chars, end)) {
                    tokens.emplace_back(std::move(*cls));
                    i = end;
                } else {
                    tokens.emplace_back('[');
                }
                break;
            }
            default: tokens.emplace_back(pc.c);
        }
    }
    return tokens;
}

// Never reached with an AnyRun token, which matches handles itself; std::get would throw on one.
// Bytes compare unsigned, so bytes above 0x7F sort after ASCII in ranges.
bool matchesOne(const Token& token, char c) {
    if (const char* literal = std::get_if<char>(&token)) return *literal == c;
    if (std::holds_alternative<AnyChar>(token)) return true;
    const auto& cls = std::get<CharClass>(token);
    bool inside = false;
    for (auto [lo, hi] : cls.ranges)
        if (static_cast<unsigned char>(c) >= static_cast<unsigned char>(lo) &&
            static_cast<unsigned char>(c) <= static_cast<unsigned char>(hi))
            inside = true;
    // Negation flips membership: "[!a-c]" accepts 'd' and rejects 'b'.
    return inside != cls.negated;
}

std::vector<PatternChar> patternChars(std::string_view text) {
    std::vector<PatternChar> chars;
    chars.reserve(text.size());
    for (char c : text) chars.push_back({c, false});
    return chars;
}

}  // namespace

TextPattern TextPattern::parse(std::string_view pattern) {
    TextPattern result;
    result.tokens_ = tokenize(patternChars(pattern));
    return result;
}

// Every character, wildcards included, becomes a char token, so "a*" matches only the text "a*".
TextPattern TextPattern::literal(std::string_view text) {
    TextPattern result;
    for (char c : text) result.tokens_.emplace_back(c);
    return result;
}

bool TextPattern::isLiteral() const {
    for (const Token& t : tokens_)
        if (!std::holds_alternative<char>(t)) return false;
    return true;
}

std::string TextPattern::literalText() const {
    std::string out;
    for (const Token& t : tokens_)
        if (const char* c = std::get_if<char>(&t)) out += *c;
    return out;
}

bool TextPattern::matches(std::string_view text) const {
    // Wildcard matching with one backtrack point: every token but "*" takes one character.
    std::size_t p = 0, t = 0;
    std::optional<std::size_t> starToken;
    std::size_t starText = 0;
    // E.g. "a*c" against "abbc": 'a' matches, the star records text position 1, 'c' fails on each
    // 'b' and each failure restarts just after the star one character later, until 'c' takes the
    // last character.
    while (t < text.size()) {
        if (p < tokens_.size() && std::holds_alternative<AnyRun>(tokens_[p])) {
            starToken = p++;
            starText = t;
        } else if (p < tokens_.size() && matchesOne(tokens_[p], text[t])) {
            ++p;
            ++t;
        } else if (starToken) {
            p = *starToken + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < tokens_.size() && std::holds_alternative<AnyRun>(tokens_[p])) ++p;
    return p == tokens_.size();
}

PathPattern PathPattern::parse(std::string_view pattern, std::string_view variable, std::string_view value) {
    std::vector<PatternChar> chars;
    for (std::size_t i = 0; i < pattern.size();) {
        // The variable counts only at a component start and when '/' or the end follows, so
        // "$TEMPX" and "a$TEMP" stay plain pattern text.
        bool atComponentStart = i == 0 || pattern[i - 1] == '/';
        bool isVariable = !variable.empty() && atComponentStart && pattern.substr(i).starts_with(variable) &&
                          (i + variable.size() == pattern.size() || pattern[i + variable.size()] == '/');
        if (isVariable) {
            for (char c : value) chars.push_back({c, true});
            // A value that ends with the separator must not double it.
            if (!value.empty() && value.back() == '/' && i + variable.size() < pattern.size()) chars.pop_back();
            i += variable.size();
        } else {
            chars.push_back({pattern[i], false});
            ++i;
        }
    }
    // Decided after substitution, so a value that starts with '/' makes the pattern absolute.
    bool absolute = !chars.empty() && chars.front().c == '/';
    std::vector<PathComponentPattern> components;
    std::vector<PatternChar> current;
    // Empty runs from leading or doubled slashes and "." components add nothing; only two
    // non-literal stars alone form "**", so a literal "**" folder name from a value stays a text
    // component.
    auto flush = [&] {
        if (current.empty()) return;
        bool dot = current.size() == 1 && current[0].c == '.';
        bool doubleStar = current.size() == 2 && current[0].c == '*' && current[1].c == '*' &&
                          !current[0].literal && !current[1].literal;
        if (doubleStar) {
            components.push_back({true, {}});
        } else if (!dot) {
            PathComponentPattern component;
            component.text.tokens_ = tokenize(current);
            components.push_back(std::move(component));
        }
        current.clear();
    };
    for (const PatternChar& pc : chars) {
        if (pc.c == '/') flush();
        else current.push_back(pc);
    }
    flush();
    return PathPattern(absolute, std::move(components));
}

bool PathPattern::matches(bool absolute, const std::vector<std::string>& path) const {
    // A relative pattern never matches an absolute path, nor the reverse.
    if (absolute != absolute_) return false;
    const std::size_t np = components_.size(), nt = path.size();
    // reachable[p][t]: the first p pattern components can match the first t path components.
    std::vector<std::vector<char>> reachable(np + 1, std::vector<char>(nt + 1, 0));
    reachable[0][0] = 1;
    for (std::size_t p = 0; p < np; ++p) {
        const PathComponentPattern& component = components_[p];
        for (std::size_t t = 0; t <= nt; ++t) {
            if (!reachable[p][t]) continue;
            if (component.anyComponents) {
                for (std::size_t u = t; u <= nt; ++u) reachable[p + 1][u] = 1;
            } else if (t < nt && component.text.matches(path[t])) {
                reachable[p + 1][t + 1] = 1;
            }
        }
    }
    return reachable[np][nt];
}

std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // `<=` runs the loop once more after the last '/' to take the final part. E.g. "/a//./b/"
    // gives ["a", "b"]; ".." is kept and the leading '/' is not recorded.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

}  // namespace sanelo::glob
