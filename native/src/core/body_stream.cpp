/*
 * A bounded producer and consumer buffer guarded by one mutex and one condition variable. write
 * appends while there is room and waits otherwise; read copies from readFrom_ onward and advances
 * it. Every change of state notifies all waiters. Bytes already read stay in buffered_ until the
 * next write compacts them away.
 */
#include "core/body_stream.hpp"

#include <algorithm>
#include <cstring>

namespace sanelo {

bool BodyStream::write(std::string_view bytes) {
    std::unique_lock lock(mutex_);
    while (!bytes.empty()) {
        // Unread bytes are buffered_.size() - readFrom_; the writer waits only while that count
        // has reached the limit.
        changed_.wait(lock, [&] { return cancelled_ || buffered_.size() - readFrom_ < limit_; });
        if (cancelled_) return false;
        // What the reader has taken is dropped before the buffer grows again.
        if (readFrom_ != 0) {
            buffered_.erase(0, readFrom_);
            readFrom_ = 0;
        }
        // After compaction the whole buffer is unread, so room is positive. With limit 8, 5 unread
        // and 10 to write, 3 are appended and the loop waits for the reader.
        const std::size_t room = limit_ - buffered_.size();
        const std::size_t taken = std::min(room, bytes.size());
        buffered_.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        changed_.notify_all();
    }
    return !cancelled_;
}

void BodyStream::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

std::size_t BodyStream::read(std::uint8_t* out, std::size_t size) {
    std::unique_lock lock(mutex_);
    // Once closed with nothing unread, count below is 0, which the caller takes as the end of the
    // body.
    changed_.wait(lock, [&] { return cancelled_ || closed_ || buffered_.size() > readFrom_; });
    if (cancelled_) return 0;
    const std::size_t count = std::min(size, buffered_.size() - readFrom_);
    std::memcpy(out, buffered_.data() + readFrom_, count);
    readFrom_ += count;
    changed_.notify_all();
    return count;
}

void BodyStream::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
}

bool BodyStream::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

}  // namespace sanelo
