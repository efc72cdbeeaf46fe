#include "ipc/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <exception>
#include <thread>

namespace sanelo::ipc {
namespace {

// Window bits 15 plus 16: a gzip header and trailer around the deflate stream; -15: the bare
// deflate stream.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;

// A text this long is packed in pieces on several threads at once; each piece is large enough
// that a thread's start costs next to nothing beside it.
constexpr std::size_t kPieceSize = std::size_t{4} << 20;
constexpr std::size_t kMaxPieces = 4;

// Owns one deflate stream.
struct Deflater {
    z_stream stream{};
    bool ready = false;
    explicit Deflater(int windowBits) {
        ready = deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, windowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ready) deflateEnd(&stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
};

// Feeds all of `text` through `deflater`, appending what it packs to `out`, and ends it with
// `flush` (Z_NO_FLUSH may keep some output back for later text; Z_SYNC_FLUSH ends on a byte
// boundary, so that the output so far unpacks whole or another stream's blocks may follow;
// Z_FINISH ends the stream). False when zlib fails.
bool deflateAppend(Deflater& deflater, std::string_view text, int flush, std::vector<std::uint8_t>& out) {
    if (!deflater.ready) return false;
    z_stream& stream = deflater.stream;
    const std::size_t start = out.size();
    const uLong packedBefore = stream.total_out;
    const auto written = [&] { return start + static_cast<std::size_t>(stream.total_out - packedBefore); };
    // JSON answers shrink many times over; the buffer grows by a fraction of the text and
    // doubles when needed, so that a large answer does not hold a second buffer of its size.
    out.resize(start + text.size() / 8 + 1024);
    // zlib counts in 32-bit units: feed and drain in pieces so that any size fits.
    constexpr std::size_t kStep = std::size_t{1} << 30;
    std::size_t consumed = 0;
    for (;;) {
        const std::size_t input = std::min(kStep, text.size() - consumed);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + consumed));
        stream.avail_in = static_cast<uInt>(input);
        if (written() == out.size()) out.resize(out.size() * 2);
        stream.next_out = out.data() + written();
        stream.avail_out = static_cast<uInt>(std::min(kStep, out.size() - written()));
        const bool last = consumed + input == text.size();
        const int state = deflate(&stream, last ? flush : Z_NO_FLUSH);
        if (state == Z_STREAM_ERROR) return false;
        consumed += input - stream.avail_in;
        // Done once every byte is in and the flush has left room to spare (with none left,
        // zlib may hold more output back).
        if (flush == Z_FINISH ? state == Z_STREAM_END : last && stream.avail_in == 0 && stream.avail_out != 0) break;
    }
    out.resize(written());
    return true;
}

// `text` packed whole by `deflater`, ended with `flush`; empty when zlib fails.
std::optional<std::vector<std::uint8_t>> deflateAll(Deflater& deflater, std::string_view text, int flush) {
    std::vector<std::uint8_t> out;
    if (!deflateAppend(deflater, text, flush, out)) return std::nullopt;
    return out;
}

std::optional<std::vector<std::uint8_t>> gzipWhole(std::string_view text) {
    Deflater deflater(kGzipWindowBits);
    auto out = deflateAll(deflater, text, Z_FINISH);
    if (out) out->shrink_to_fit();
    return out;
}

void appendLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One gzip member whose deflate stream is the pieces' streams one after another, each packed
// on its own thread without the window of the piece before it (a little less compact, several
// times sooner). The member's checksum is the pieces' checksums combined.
std::optional<std::vector<std::uint8_t>> gzipInPieces(std::string_view text, std::size_t pieces) {
    struct Piece {
        std::string_view text;
        std::optional<std::vector<std::uint8_t>> packed;
        uLong crc = 0;
    };
    std::array<Piece, kMaxPieces> parts;
    const std::size_t size = (text.size() + pieces - 1) / pieces;
    for (std::size_t i = 0; i < pieces; ++i) parts[i].text = text.substr(std::min(text.size(), i * size), size);
    auto pack = [&parts, pieces](std::size_t i) {
        Deflater deflater(kRawWindowBits);
        Piece& part = parts[i];
        part.packed = deflateAll(deflater, part.text, i + 1 == pieces ? Z_FINISH : Z_SYNC_FLUSH);
        part.crc = crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(part.text.data()), part.text.size());
    };
    std::vector<std::thread> helpers;
    try {
        for (std::size_t i = 1; i < pieces; ++i) helpers.emplace_back(pack, i);
    } catch (const std::exception&) {
        // No thread to be had: the pieces not handed out are packed here.
        for (std::size_t i = helpers.size() + 1; i < pieces; ++i) pack(i);
    }
    pack(0);
    for (std::thread& helper : helpers) helper.join();

    std::size_t total = 18;  // header and trailer
    for (std::size_t i = 0; i < pieces; ++i) {
        if (!parts[i].packed) return std::nullopt;
        total += parts[i].packed->size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(total);
    // The member header: magic, deflate, no flags, no time, fastest level, Unix.
    out.insert(out.end(), {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 4, 3});
    uLong crc = parts[0].crc;
    for (std::size_t i = 0; i < pieces; ++i) {
        out.insert(out.end(), parts[i].packed->begin(), parts[i].packed->end());
        if (i > 0) crc = crc32_combine(crc, parts[i].crc, static_cast<z_off_t>(parts[i].text.size()));
    }
    appendLittleEndian32(out, static_cast<std::uint32_t>(crc));
    appendLittleEndian32(out, static_cast<std::uint32_t>(text.size()));
    return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> gzipCompress(std::string_view text) {
    const std::size_t pieces = std::min(kMaxPieces, text.size() / kPieceSize);
    if (pieces < 2) return gzipWhole(text);
    return gzipInPieces(text, pieces);
}

struct GzipBodyWriter::State {
    Deflater deflater{kGzipWindowBits};
    // The compressed bytes not yet handed over.
    std::vector<std::uint8_t> out;
};

GzipBodyWriter::GzipBodyWriter(std::shared_ptr<BodyStream> body)
    : body_(std::move(body)), state_(std::make_unique<State>()), ready_(state_->deflater.ready) {}

GzipBodyWriter::~GzipBodyWriter() = default;

bool GzipBodyWriter::deflateInto(std::string_view text, int flush) {
    return deflateAppend(state_->deflater, text, flush, state_->out);
}

bool GzipBodyWriter::handOver() {
    const bool wanted =
        body_->write(std::string_view(reinterpret_cast<const char*>(state_->out.data()), state_->out.size()));
    state_->out.clear();
    return wanted;
}

bool GzipBodyWriter::write(std::string_view text) {
    if (!ready_ || failed_) return false;
    sinceFlush_ += text.size();
    const bool flush = sinceFlush_ >= kFlushEvery;
    if (!deflateInto(text, flush ? Z_SYNC_FLUSH : Z_NO_FLUSH)) {
        failed_ = true;
        body_->cancel();
        return false;
    }
    if (!flush) return true;
    sinceFlush_ = 0;
    return handOver();
}

bool GzipBodyWriter::finish() {
    if (!ready_ || failed_) {
        body_->close();
        return false;
    }
    const bool ended = deflateInto({}, Z_FINISH);
    const bool wanted = ended && handOver();
    // A body that could not be ended is cut short: the page's unpacking fails on it.
    if (!ended) body_->cancel();
    body_->close();
    return wanted;
}

}  // namespace sanelo::ipc
