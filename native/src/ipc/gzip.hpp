// Compression of large answer bodies for their way into the web view.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/body_stream.hpp"

namespace sanelo::ipc {

// `text` as one gzip member at the fastest level: the web view hands a scheme answer to the
// page in small pieces at a fixed cost each, so for a large body the pieces saved outweigh
// the compression many times over. A text of several megabytes is packed in pieces on up to
// four threads at once. Empty when zlib fails (out of memory): the caller sends the text as
// it is.
// Thread contract: pure; any thread (it may start threads of its own and waits for them).
std::optional<std::vector<std::uint8_t>> gzipCompress(std::string_view text);

// Writes one gzip member, at the fastest level, into a body that the page reads while it is
// written. The compressed bytes go out whenever about kFlushEvery bytes of text have come in
// since the last time (on a byte boundary, so the page can unpack all of it at once).
// Thread contract: one thread at a time.
class GzipBodyWriter {
public:
    static constexpr std::size_t kFlushEvery = 256 * 1024;

    explicit GzipBodyWriter(std::shared_ptr<BodyStream> body);
    ~GzipBodyWriter();
    GzipBodyWriter(const GzipBodyWriter&) = delete;
    GzipBodyWriter& operator=(const GzipBodyWriter&) = delete;

    // False when zlib could not start (out of memory): nothing may be written then.
    bool ready() const { return ready_; }
    // Compresses `text` into the member; false once the reader has gone or zlib failed.
    bool write(std::string_view text);
    // Ends the member, hands over what is left and closes the body.
    bool finish();

private:
    bool deflateInto(std::string_view text, int flush);
    // Writes the compressed bytes so far into the body; false once the reader has gone.
    bool handOver();

    std::shared_ptr<BodyStream> body_;
    struct State;
    std::unique_ptr<State> state_;
    bool ready_ = false;
    bool failed_ = false;
    std::size_t sinceFlush_ = 0;
};

}  // namespace sanelo::ipc
