// Z85 (ZeroMQ Base-85) text form of binary data.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sanelo::ipc {

// Encodes `bytes`, whose length must be a multiple of 4 (the rest is ignored): every 4 bytes
// become 5 characters.
std::string z85Encode(std::span<const std::uint8_t> bytes);

}  // namespace sanelo::ipc
