// Checks a minisign signature (Ed25519 over the bytes, or over their BLAKE2b-512 digest, and
// the global signature over the trusted comment) with libsodium.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace sanelo::groups::updater {

// `signatureBase64` and `publicKeyBase64` are the standard Base64 of a minisign signature
// file and public-key file. Answers nothing when the signature is the key's over `data`,
// else the error text the page receives.
std::expected<void, std::string> verifyMinisign(std::span<const std::uint8_t> data, std::string_view signatureBase64,
                                                std::string_view publicKeyBase64);

}  // namespace sanelo::groups::updater
