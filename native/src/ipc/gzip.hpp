// Compression of large answer bodies for their way into the web view.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace sanelo::ipc {

// `text` as one gzip member at the fastest level: the web view hands a scheme answer to the
// page in small pieces at a fixed cost each, so for a large body the pieces saved outweigh
// the compression many times over.
// Thread contract: pure; any thread.
std::vector<std::uint8_t> gzipCompress(std::string_view text);

}  // namespace sanelo::ipc
