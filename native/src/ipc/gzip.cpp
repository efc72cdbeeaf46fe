#include "ipc/gzip.hpp"

#include <zlib.h>

#include <algorithm>

namespace sanelo::ipc {
namespace {

// Window bits 15 plus 16: a gzip header and trailer around the deflate stream.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

// Owns one deflate stream.
struct Deflater {
    z_stream stream{};
    bool ready = false;
    Deflater() {
        ready = deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ready) deflateEnd(&stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> gzipCompress(std::string_view text) {
    Deflater deflater;
    if (!deflater.ready) return std::nullopt;
    z_stream& stream = deflater.stream;
    // JSON answers shrink many times over; the buffer starts small and doubles when needed,
    // so that a large answer does not hold a second buffer of its own size.
    std::vector<std::uint8_t> out(text.size() / 8 + 1024);
    // zlib counts in 32-bit units: feed and drain in pieces so that any size fits.
    constexpr std::size_t kStep = std::size_t{1} << 30;
    std::size_t consumed = 0;
    int state = Z_OK;
    while (state != Z_STREAM_END) {
        const std::size_t input = std::min(kStep, text.size() - consumed);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + consumed));
        stream.avail_in = static_cast<uInt>(input);
        const auto written = static_cast<std::size_t>(stream.total_out);
        if (written == out.size()) out.resize(out.size() * 2);
        stream.next_out = out.data() + written;
        stream.avail_out = static_cast<uInt>(std::min(kStep, out.size() - written));
        const bool last = consumed + input == text.size();
        state = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        if (state == Z_STREAM_ERROR) return std::nullopt;
        consumed += input - stream.avail_in;
    }
    out.resize(static_cast<std::size_t>(stream.total_out));
    out.shrink_to_fit();
    return out;
}

}  // namespace sanelo::ipc
