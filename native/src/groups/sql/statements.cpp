#include "groups/sql/statements.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace sanelo::groups::sql {

std::vector<PreparedStatement>* StatementCache::find(const std::string& query) {
    auto found = byQuery_.find(query);
    if (found == byQuery_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    return &found->second->statements;
}

void StatementCache::evictLeastRecentlyUsed() {
    statementCount_ -= entries_.back().statements.size();
    byQuery_.erase(entries_.back().query);
    entries_.pop_back();
}

void StatementCache::insert(const std::string& query, std::vector<PreparedStatement> statements) {
    if (auto found = byQuery_.find(query); found != byQuery_.end()) {
        // Taken out first, so that the new statements are counted against the others alone.
        entries_.splice(entries_.end(), entries_, found->second);
        evictLeastRecentlyUsed();
    }
    // A text of only white space and comments prepares to nothing and costs nothing to parse
    // again; keeping it would let such texts pile up without taking a place.
    if (statements.empty() || statements.size() > capacity_) return;
    while (statementCount_ + statements.size() > capacity_) evictLeastRecentlyUsed();
    statementCount_ += statements.size();
    entries_.push_front(Entry{query, std::move(statements)});
    byQuery_.emplace(entries_.front().query, entries_.begin());
}

void StatementCache::clear() {
    byQuery_.clear();
    entries_.clear();
    statementCount_ = 0;
}

namespace {

// The value number that a placeholder named "$N" or "?N" stands for, or 0.
std::size_t numberedPlaceholder(const char* name) {
    if (!name || (name[0] != '$' && name[0] != '?') || name[1] == '\0') return 0;
    std::string_view digits(name + 1);
    std::size_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc{} || end != digits.data() + digits.size()) return 0;
    return number;
}

int bindValue(sqlite3_stmt* statement, int index, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return sqlite3_bind_null(statement, index);
        case Json::value_t::string: {
            // The values outlive the statement's run: bindings are cleared before they go.
            const auto& text = value.get_ref<const std::string&>();
            return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC,
                                       SQLITE_UTF8);
        }
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return sqlite3_bind_double(statement, index, value.get<double>());
        default: {
            std::string text = value.dump();
            return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
        }
    }
}

// The length of the valid UTF-8 sequence of two to four bytes at the start of `text` (whose
// first byte is at least 0x80), or 0 when it is not one: overlong forms, surrogates and code
// points past U+10FFFF are invalid, as the JSON library's decoder has them.
std::size_t validMultiByteSequence(const unsigned char* text, std::size_t left) {
    const unsigned char lead = text[0];
    auto continuation = [&](std::size_t at, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return at < left && text[at] >= low && text[at] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

// Whether any of the eight bytes of `word` is not plain ASCII that a JSON string holds as it
// is (a control character, a quote, a backslash or a byte from 0x80); never false for one that
// is, sometimes true for none.
constexpr bool mayNeedCare(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHigh = 0x8080808080808080;
    auto hasZeroByte = [](std::uint64_t value) { return (value - kOnes) & ~value & kHigh; };
    const std::uint64_t belowSpace = (word - kOnes * 0x20) & ~word & kHigh;
    return ((word & kHigh) | belowSpace | hasZeroByte(word ^ (kOnes * '"')) | hasZeroByte(word ^ (kOnes * '\\'))) != 0;
}

}  // namespace

bool appendValidJsonString(std::string& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t length = text.size();
    // A text this long would reserve six times its size: the library's writer takes it.
    constexpr std::size_t kLongText = std::size_t{1} << 20;
    if (length > kLongText) return false;
    const std::size_t start = out.size();
    bool valid = true;
    // Room for the worst case (every byte a six-character escape, and the quotes), written in
    // place and cut to what was written.
    out.resize_and_overwrite(start + 6 * length + 2, [&](char* buffer, std::size_t) -> std::size_t {
        char* write = buffer + start;
        *write++ = '"';
        std::size_t at = 0;
        while (at < length) {
            if (at + sizeof(std::uint64_t) <= length) {
                std::uint64_t word;
                std::memcpy(&word, bytes + at, sizeof word);
                if (!mayNeedCare(word)) {
                    std::memcpy(write, &word, sizeof word);
                    write += sizeof word;
                    at += sizeof word;
                    continue;
                }
            }
            const unsigned char c = bytes[at];
            if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
                *write++ = static_cast<char>(c);
                ++at;
                continue;
            }
            if (c >= 0x80) {
                const std::size_t sequence = validMultiByteSequence(bytes + at, length - at);
                if (sequence == 0) {
                    valid = false;
                    return start;
                }
                std::memcpy(write, bytes + at, sequence);
                write += sequence;
                at += sequence;
                continue;
            }
            *write++ = '\\';
            switch (c) {
                case '"': *write++ = '"'; break;
                case '\\': *write++ = '\\'; break;
                case '\b': *write++ = 'b'; break;
                case '\f': *write++ = 'f'; break;
                case '\n': *write++ = 'n'; break;
                case '\r': *write++ = 'r'; break;
                case '\t': *write++ = 't'; break;
                default: {
                    static constexpr char kHex[] = "0123456789abcdef";
                    const char escape[] = {'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                    std::memcpy(write, escape, sizeof escape);
                    write += sizeof escape;
                }
            }
            ++at;
        }
        *write++ = '"';
        return static_cast<std::size_t>(write - buffer);
    });
    return valid;
}

namespace {

// Resets the statement for its next use whatever happened to this one.
// Thread contract: lives on the worker's stack.
struct StatementReset {
    sqlite3_stmt* statement;
    ~StatementReset() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

// Runs one statement; answers the rows that it inserted, changed or deleted itself.
std::expected<std::int64_t, std::string> runStatement(sqlite3* db, const PreparedStatement& prepared,
                                                      const std::vector<Json>& values, RowSink* sink) {
    sqlite3_stmt* statement = prepared.handle.get();
    StatementReset reset{statement};
    if (auto bound = bindValues(statement, prepared.valueNumbers, values); !bound)
        return std::unexpected(std::move(bound.error()));
    if (sink) sink->beginStatement(statement);
    // sqlite3_changes() keeps the count of the last INSERT, UPDATE or DELETE through any other
    // statement, while the connection's total also counts rows that triggers and foreign-key
    // actions changed. A statement that changed the total is an INSERT, UPDATE or DELETE that
    // changed rows itself, and then sqlite3_changes() is its own count.
    const std::int64_t totalBefore = sqlite3_total_changes64(db);
    auto changed = [&]() -> std::int64_t {
        return sqlite3_total_changes64(db) == totalBefore ? 0 : sqlite3_changes64(db);
    };
    while (true) {
        const int step = sqlite3_step(statement);
        if (step == SQLITE_DONE) return changed();
        if (step != SQLITE_ROW) return std::unexpected(databaseError(db));
        if (sink) sink->row(statement);
    }
}

}  // namespace

std::vector<std::size_t> placeholderValueNumbers(sqlite3_stmt* statement) {
    const int count = sqlite3_bind_parameter_count(statement);
    std::vector<std::size_t> numbers(static_cast<std::size_t>(count));
    for (int index = 1; index <= count; ++index) {
        std::size_t number = numberedPlaceholder(sqlite3_bind_parameter_name(statement, index));
        numbers[static_cast<std::size_t>(index - 1)] = number == 0 ? static_cast<std::size_t>(index) : number;
    }
    return numbers;
}

std::expected<void, std::string> bindValues(sqlite3_stmt* statement, const std::vector<std::size_t>& valueNumbers,
                                            const std::vector<Json>& values) {
    for (std::size_t place = 0; place < valueNumbers.size(); ++place) {
        const std::size_t number = valueNumbers[place];
        if (number == 0 || number > values.size()) continue;
        if (int result = bindValue(statement, static_cast<int>(place + 1), values[number - 1]); result != SQLITE_OK)
            return std::unexpected(databaseError(result, sqlite3_errstr(result)));
    }
    return {};
}

std::expected<void, std::string> bindValues(sqlite3_stmt* statement, const std::vector<Json>& values) {
    return bindValues(statement, placeholderValueNumbers(statement), values);
}

Json columnValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return Json(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
        case SQLITE_FLOAT: {
            const double number = sqlite3_column_double(statement, column);
            return std::isfinite(number) ? Json(number) : Json(nullptr);
        }
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            const int length = sqlite3_column_bytes(statement, column);
            return Json(std::string(text ? text : "", static_cast<std::size_t>(length)));
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
            const int length = sqlite3_column_bytes(statement, column);
            Json array = Json::array();
            array.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(length));
            for (int i = 0; i < length; ++i) array.push_back(bytes[i]);
            return array;
        }
        default:
            return Json(nullptr);
    }
}

std::vector<std::string> columnNames(sqlite3_stmt* statement) {
    const int columns = sqlite3_column_count(statement);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(columns));
    for (int column = 0; column < columns; ++column) {
        const char* name = sqlite3_column_name(statement, column);
        names.emplace_back(name ? name : "");
    }
    return names;
}

Json rowObject(sqlite3_stmt* statement, const std::vector<std::string>& names) {
    Json row = Json::object();
    auto& members = row.get_ref<Json::object_t&>();
    members.reserve(names.size());
    for (std::size_t column = 0; column < names.size(); ++column) {
        // A name used twice keeps its first place and its last value.
        Json value = columnValue(statement, static_cast<int>(column));
        auto [place, added] = members.emplace(names[column], std::move(value));
        if (!added) place->second = std::move(value);  // emplace leaves `value` alone then
    }
    return row;
}

RowTextWriter::RowTextWriter(std::string& out)
    : out_(out),
      serializer_(std::make_unique<nlohmann::detail::serializer<Json>>(nlohmann::detail::output_adapter<char>(out),
                                                                       ' ', Json::error_handler_t::replace)) {}

RowTextWriter::~RowTextWriter() = default;

void RowTextWriter::beginStatement(sqlite3_stmt* statement) {
    members_.clear();
    std::vector<std::string> memberNames;
    const std::vector<std::string> names = columnNames(statement);
    for (std::size_t column = 0; column < names.size(); ++column) {
        const int index = static_cast<int>(column);
        auto used = std::find(memberNames.begin(), memberNames.end(), names[column]);
        if (used != memberNames.end()) {
            members_[static_cast<std::size_t>(used - memberNames.begin())].column = index;
            continue;
        }
        std::string prefix(members_.empty() ? "{" : ",");
        prefix += Json(names[column]).dump(-1, ' ', false, Json::error_handler_t::replace);
        prefix += ':';
        members_.push_back(Member{std::move(prefix), index});
        memberNames.push_back(names[column]);
    }
}

void RowTextWriter::row(sqlite3_stmt* statement) {
    if (!firstRow_) out_ += ',';
    firstRow_ = false;
    if (members_.empty()) {
        out_ += "{}";
        return;
    }
    for (const Member& member : members_) {
        out_ += member.prefix;
        writeValue(statement, member.column);
    }
    out_ += '}';
}

void RowTextWriter::writeValue(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER: {
            // The shortest decimal form, as the library writes an integer.
            char digits[24];
            const auto written = std::to_chars(digits, digits + sizeof digits,
                                               static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
            out_.append(digits, written.ptr);
            return;
        }
        case SQLITE_FLOAT: {
            const double number = sqlite3_column_double(statement, column);
            if (!std::isfinite(number)) {
                out_ += "null";
                return;
            }
            real_.get_ref<Json::number_float_t&>() = number;
            serializer_->dump(real_, false, false, 0);
            return;
        }
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            const std::size_t length = text ? static_cast<std::size_t>(sqlite3_column_bytes(statement, column)) : 0;
            if (appendValidJsonString(out_, std::string_view(text ? text : "", length))) return;
            // Not valid UTF-8 (or very long): the library's writer, which replaces what does not decode.
            text_.get_ref<Json::string_t&>().assign(text ? text : "", length);
            serializer_->dump(text_, false, false, 0);
            return;
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
            const int length = bytes ? sqlite3_column_bytes(statement, column) : 0;
            out_ += '[';
            char digits[4];
            for (int i = 0; i < length; ++i) {
                if (i) out_ += ',';
                auto written = std::to_chars(digits, digits + sizeof digits, bytes[i]);
                out_.append(digits, written.ptr);
            }
            out_ += ']';
            return;
        }
        default:
            out_ += "null";
    }
}

std::expected<ExecuteSummary, std::string> runQuery(sqlite3* db, StatementCache& cache,
                                                    const std::string& query,
                                                    const std::vector<Json>& values,
                                                    RowSink* sink) {
    std::int64_t rowsAffected = 0;
    auto summary = [&]() { return ExecuteSummary{rowsAffected, sqlite3_last_insert_rowid(db)}; };

    if (auto* cached = cache.find(query)) {
        for (const PreparedStatement& statement : *cached) {
            auto ran = runStatement(db, statement, values, sink);
            if (!ran) return std::unexpected(std::move(ran.error()));
            rowsAffected += *ran;
        }
        return summary();
    }

    // Each statement is prepared only once the ones before it have run, so that a later
    // statement may use what an earlier one created.
    std::vector<PreparedStatement> prepared;
    const char* next = query.data();
    const char* const end = query.data() + query.size();
    while (next < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int result = sqlite3_prepare_v3(db, next, static_cast<int>(end - next),
                                              SQLITE_PREPARE_PERSISTENT, &raw, &tail);
        if (result != SQLITE_OK) return std::unexpected(databaseError(db));
        // SQLite reads SQL text only up to a NUL character: the query ends there, and the
        // text after it would otherwise be handed back unread again and again.
        if (!raw && (!tail || tail == next)) break;
        next = tail ? tail : end;
        if (!raw) continue;  // only white space or a comment was left
        StatementHandle handle(raw);
        std::vector<std::size_t> numbers = placeholderValueNumbers(raw);
        prepared.push_back(PreparedStatement{std::move(handle), std::move(numbers)});
        auto ran = runStatement(db, prepared.back(), values, sink);
        if (!ran) return std::unexpected(std::move(ran.error()));
        rowsAffected += *ran;
    }
    cache.insert(query, std::move(prepared));
    return summary();
}

}  // namespace sanelo::groups::sql
