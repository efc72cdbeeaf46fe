#include "groups/sql/case_folding_like.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace sanelo::groups::sql {

namespace {

// A compiled pattern is a list of tokens: a character already case-folded (0 or more), or one
// of the two wildcards.
using Token = std::int32_t;
constexpr Token kAnyRun = -1;   // "%"
constexpr Token kAnyOne = -2;   // "_"
constexpr Token kNoEscape = -3; // a pattern compiled without an escape character

// Reads the character at `text` (a NUL-terminated UTF-8 text, not at its end), moves past it
// and answers its simple case folding. ASCII, by far the most common, takes no table look-up.
inline Token readFolded(const std::uint8_t*& text) {
    const std::uint8_t byte = *text;
    if (byte < 0x80) {
        ++text;
        return (byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte;
    }
    std::int32_t at = 0;
    UChar32 c;
    U8_NEXT_OR_FFFD(text, at, -1, c);
    text += at;
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

inline UChar32 readRaw(const std::uint8_t*& text) {
    std::int32_t at = 0;
    UChar32 c;
    U8_NEXT_OR_FFFD(text, at, -1, c);
    text += at;
    return c;
}

// The last pattern that a connection's LIKE compiled. The statements bind one pattern for all
// the rows they read, so it is compiled once per statement run, not once per row.
// Thread contract: used by the thread that runs the connection's statements only.
struct CompiledPattern {
    std::string source;
    Token escape = kNoEscape;
    // False when the pattern ends in a lone escape character, which SQLite's LIKE lets
    // nothing match.
    bool satisfiable = true;
    std::vector<Token> tokens;

    bool holdsText(const std::uint8_t* pattern, std::size_t bytes) const {
        return pattern != nullptr && source.size() == bytes && std::memcmp(source.data(), pattern, bytes) == 0;
    }

    void compile(const std::uint8_t* pattern, std::size_t bytes, Token escapeCharacter) {
        source.assign(reinterpret_cast<const char*>(pattern), bytes);
        escape = escapeCharacter;
        satisfiable = true;
        tokens.clear();
        while (*pattern != 0) {
            const UChar32 c = readRaw(pattern);
            // The escape character comes first, so that an escape of "%" or "_" stops being a
            // wildcard.
            if (c == escape) {
                if (*pattern == 0) {
                    satisfiable = false;
                    break;
                }
                tokens.push_back(readFolded(pattern));
            } else if (c == '%') {
                tokens.push_back(kAnyRun);
            } else if (c == '_') {
                tokens.push_back(kAnyOne);
            } else {
                tokens.push_back(c < 0x80 ? ((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c)
                                          : u_foldCase(c, U_FOLD_CASE_DEFAULT));
            }
        }
    }
};

// Whether the whole of `text` matches the tokens. Every "%" but the last one matched so far is
// settled: should the rest fail, only the text taken by the last "%" grows, one character at a
// time. That finds a match whenever one exists, in at most (text length x pattern length) steps.
bool matches(const CompiledPattern& pattern, const std::uint8_t* text) {
    if (!pattern.satisfiable) return false;
    const Token* token = pattern.tokens.data();
    const Token* const end = token + pattern.tokens.size();
    const Token* afterRun = nullptr;         // the tokens after the last "%" met
    const std::uint8_t* runEnd = nullptr;    // where the text after that "%" is being tried
    for (;;) {
        if (token != end && *token == kAnyRun) {
            while (token != end && *token == kAnyRun) ++token;
            if (token == end) return true;
            afterRun = token;
            runEnd = text;
            continue;
        }
        if (token == afterRun && afterRun != nullptr && *token >= 0) {
            // Looking for where the literal after "%" could start. No ASCII character folds
            // to a character outside ASCII, so a literal outside ASCII passes every ASCII byte,
            // and an ASCII one every ASCII byte of another letter; other bytes take the long way.
            const Token wanted = *token;
            if (wanted < 0x80) {
                for (std::uint8_t byte; (byte = *text) != 0 && byte < 0x80; ++text) {
                    if ((byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte) == wanted) break;
                }
            } else {
                while (*text != 0 && *text < 0x80) ++text;
            }
            runEnd = text;
        }
        if (*text == 0) return token == end;
        if (token != end) {
            const std::uint8_t* next = text;
            const Token c = readFolded(next);
            if (*token == kAnyOne || *token == c) {
                ++token;
                text = next;
                continue;
            }
            if (token == afterRun) {  // the first token after "%" fails here: try at the next character
                text = runEnd = next;
                continue;
            }
        }
        if (afterRun == nullptr) return false;
        token = afterRun;
        readRaw(runEnd);
        text = runEnd;
    }
}

void deleteCompiled(void* compiled) { delete static_cast<CompiledPattern*>(compiled); }

// like(pattern, text) and like(pattern, text, escape), with the argument checks and the error
// texts of SQLite's own.
void like(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const auto* pattern = sqlite3_value_text(argv[0]);
    const auto* text = sqlite3_value_text(argv[1]);
    const auto patternBytes = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
    auto& compiled = *static_cast<CompiledPattern*>(sqlite3_user_data(context));
    const bool compiledBefore = compiled.holdsText(pattern, patternBytes);
    // A pattern compiled before has passed this check.
    if (!compiledBefore &&
        patternBytes > static_cast<std::size_t>(
                           sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1))) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    Token escape = kNoEscape;
    if (argc == 3) {
        const auto* escapeText = sqlite3_value_text(argv[2]);
        if (escapeText == nullptr) return;
        if (*escapeText != 0) escape = readRaw(escapeText);
        if (escape == kNoEscape || *escapeText != 0) {
            sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
            return;
        }
    }
    if (pattern == nullptr || text == nullptr) return;

    if (!compiledBefore || compiled.escape != escape) compiled.compile(pattern, patternBytes, escape);
    sqlite3_result_int(context, matches(compiled, text) ? 1 : 0);
}

}  // namespace

int registerCaseFoldingLike(sqlite3* db) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (int arguments : {2, 3}) {
        // SQLite deletes the pattern when the function is replaced or the connection closes,
        // and also when the registration fails.
        const int registered = sqlite3_create_function_v2(db, "like", arguments, flags, new CompiledPattern, &like,
                                                          nullptr, nullptr, &deleteCompiled);
        if (registered != SQLITE_OK) return registered;
    }
    return SQLITE_OK;
}

}  // namespace sanelo::groups::sql
