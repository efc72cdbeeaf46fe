#include "groups/sql/case_folding_like.hpp"

#include <cstdint>
#include <memory>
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

struct CompiledPattern {
    Token escape = kNoEscape;
    // False when the pattern ends in a lone escape character, which SQLite's LIKE lets
    // nothing match.
    bool satisfiable = true;
    std::vector<Token> tokens;
};

std::unique_ptr<CompiledPattern> compile(const std::uint8_t* pattern, Token escape) {
    auto compiled = std::make_unique<CompiledPattern>();
    compiled->escape = escape;
    while (*pattern != 0) {
        const UChar32 c = readRaw(pattern);
        // The escape character comes first, so that an escape of "%" or "_" stops being a wildcard.
        if (c == escape) {
            if (*pattern == 0) {
                compiled->satisfiable = false;
                break;
            }
            compiled->tokens.push_back(readFolded(pattern));
        } else if (c == '%') {
            compiled->tokens.push_back(kAnyRun);
        } else if (c == '_') {
            compiled->tokens.push_back(kAnyOne);
        } else {
            compiled->tokens.push_back(c < 0x80 ? ((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c)
                                                : u_foldCase(c, U_FOLD_CASE_DEFAULT));
        }
    }
    return compiled;
}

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
    sqlite3* db = sqlite3_context_db_handle(context);
    if (sqlite3_value_bytes(argv[0]) > sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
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

    // The statements bind one pattern for every row: compile it once per statement run.
    auto* cached = static_cast<CompiledPattern*>(sqlite3_get_auxdata(context, 0));
    if (cached != nullptr && cached->escape == escape) {
        sqlite3_result_int(context, matches(*cached, text) ? 1 : 0);
        return;
    }
    auto compiled = compile(pattern, escape);
    sqlite3_result_int(context, matches(*compiled, text) ? 1 : 0);
    // SQLite owns it from here, and may drop it at once.
    sqlite3_set_auxdata(context, 0, compiled.release(), &deleteCompiled);
}

}  // namespace

int registerCaseFoldingLike(sqlite3* db) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (int arguments : {2, 3}) {
        const int registered = sqlite3_create_function_v2(db, "like", arguments, flags, nullptr, &like, nullptr,
                                                          nullptr, nullptr);
        if (registered != SQLITE_OK) return registered;
    }
    return SQLITE_OK;
}

}  // namespace sanelo::groups::sql
