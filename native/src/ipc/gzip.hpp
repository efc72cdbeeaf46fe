// Compression of large answer bodies for their way into the web view.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace sanelo::ipc {

// `text` as one gzip member at the fastest level: the web view hands a scheme answer to the
// page in small pieces at a fixed cost each, so for a large body the pieces saved outweigh
// the compression many times over. A text of several megabytes is packed in pieces on up to
// four threads at once. Empty when zlib fails (out of memory): the caller sends the text as
// it is.
// Thread contract: pure; any thread (it may start threads of its own and waits for them).
std::optional<std::vector<std::uint8_t>> gzipCompress(std::string_view text);

}  // namespace sanelo::ipc
