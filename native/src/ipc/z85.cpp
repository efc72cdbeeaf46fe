/*
 * Encodes binary data as Z85 text, turning each 4-byte big-endian group into 5 characters; bytes
 * past the last full group are dropped.
 */
#include "ipc/z85.hpp"

namespace sanelo::ipc {

std::string z85Encode(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    for (std::size_t chunk = 0; chunk + 4 <= bytes.size(); chunk += 4) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | bytes[chunk + i];
        char group[5];
        // Division yields the least significant base-85 digit first, so the group is filled from
        // the end.
        for (int i = 4; i >= 0; --i) {
            group[i] = kAlphabet[value % 85];
            value /= 85;
        }
        out.append(group, 5);
    }
    return out;
}

}  // namespace sanelo::ipc
