// The body of an answer that is still being written: the writer appends bytes as it makes
// them while the web view reads what has arrived, so the page works on the first part of a
// large answer while the rest is being made.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace sanelo {

// Thread contract: write() and close() from one writing thread at a time; read() and cancel()
// from the reader's threads. At most `limit` bytes wait unread: beyond that write() waits for
// the reader, so a reader that falls behind holds the writer back.
class BodyStream {
public:
    explicit BodyStream(std::size_t limit) : limit_(limit) {}
    BodyStream(const BodyStream&) = delete;
    BodyStream& operator=(const BodyStream&) = delete;

    // Appends `bytes`; false once the reader has gone (nothing more is wanted).
    bool write(std::string_view bytes);
    // Ends the body: the reader gets what is left, then the end.
    void close();
    // Waits for bytes, then copies up to `size` of them into `out`; 0 at the end of the body
    // or once cancelled.
    std::size_t read(std::uint8_t* out, std::size_t size);
    // The reader has gone: waiting writes return and later ones answer false.
    void cancel();
    // Whether the writer has closed the body.
    bool closed() const;

private:
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string buffered_;
    std::size_t readFrom_ = 0;
    bool closed_ = false;
    bool cancelled_ = false;
};

}  // namespace sanelo
