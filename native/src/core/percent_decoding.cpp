/*
 * Percent-decodes text into raw bytes and checks or repairs UTF-8. Both UTF-8 functions step
 * through the input by the lengths sequenceAt returns. replaceInvalidUtf8 copies valid sequences
 * and emits one U+FFFD per ill-formed one, while isValidUtf8 stops at the first ill-formed one.
 */
#include "core/percent_decoding.hpp"

namespace sanelo {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Sequence {
    std::size_t length;  // bytes the sequence takes
    bool valid;
};

// The UTF-8 sequence that starts at `i`; an ill-formed one spans its maximal valid prefix
// (at least one byte), so each is replaced by one U+FFFD.
Sequence sequenceAt(std::string_view bytes, std::size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    // Only the second byte of a sequence gets narrowed bounds; later continuation bytes always use
    // 0x80 to 0xBF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) return {1, true};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        // Continuation bytes, the overlong leads 0xC0 and 0xC1, and 0xF5 to 0xFF each form a
        // one-byte invalid sequence.
        return {1, false};
    }
    std::size_t valid = 1;
    // Stops at a byte out of range or at the end of input. "\xE2\x41" gives {1,false}, so 'A' is
    // kept next, while a trailing "\xE2\x82" gives {2,false} and one U+FFFD.
    while (valid < length && i + valid < bytes.size()) {
        const auto next = static_cast<unsigned char>(bytes[i + valid]);
        const unsigned char min = valid == 1 ? low : 0x80, max = valid == 1 ? high : 0xBF;
        if (next < min || next > max) break;
        ++valid;
    }
    return {valid, valid == length};
}

}  // namespace

std::string percentDecodeBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two more characters, so a "%4" at the end stays literal; decoded bytes
        // are not scanned again, so "%2541" becomes "%41".
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%C3" yields the byte 0xC3, which alone is not valid UTF-8; percentDecodeLossy
                // repairs such results afterwards.
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string replaceInvalidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        Sequence sequence = sequenceAt(bytes, i);
        if (sequence.valid) out.append(bytes.substr(i, sequence.length));
        else out += "\xEF\xBF\xBD";
        i += sequence.length;
    }
    return out;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        Sequence sequence = sequenceAt(bytes, i);
        if (!sequence.valid) return false;
        i += sequence.length;
    }
    return true;
}

}  // namespace sanelo
