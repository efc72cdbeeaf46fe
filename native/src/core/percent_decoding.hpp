// Percent-decoding of URL parts and UTF-8 checks, shared by the asset scheme, the bridge and
// the file-system group.
#pragma once

#include <string>
#include <string_view>

namespace sanelo {

// "%XX" escapes become bytes; a "%" that starts no escape stays as it is.
std::string percentDecodeBytes(std::string_view text);

// Keeps well-formed UTF-8 and replaces each ill-formed sequence with one U+FFFD.
std::string replaceInvalidUtf8(std::string_view bytes);

bool isValidUtf8(std::string_view bytes);

// Percent-decodes as UTF-8; invalid sequences become U+FFFD.
inline std::string percentDecodeLossy(std::string_view text) { return replaceInvalidUtf8(percentDecodeBytes(text)); }

}  // namespace sanelo
