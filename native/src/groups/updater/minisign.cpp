/*
 * Checks that a byte buffer carries a valid minisign signature from a given public key, using
 * libsodium. The key file and the signature file each arrive as Base64 of their whole text. Each
 * is decoded, split into lines, and the relevant lines are Base64-decoded again into fixed-size
 * binary fields. readPublicKey yields the key id and Ed25519 key. verifyMinisign then matches the
 * signature's key id against that key and verifies the Ed25519 signature over either the data or
 * its BLAKE2b-512 digest. Last, it verifies the global signature over that signature plus the
 * trusted comment. Every failure comes back as an error string, not an exception.
 */
#include "groups/updater/minisign.hpp"

#include <sodium.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace sanelo::groups::updater {
namespace {

constexpr const char* kInvalidEncoding = "Invalid encoding in minisign data";
constexpr std::size_t kKeyIdBytes = 8;

// Decodes standard padded Base64, or gives nullopt when any character is left unconsumed, so
// callers must strip line endings and blanks first.
std::optional<std::vector<unsigned char>> fromBase64(std::string_view text) {
    // Capacity is generous: 8 input characters give room for 6 + 3 = 9 bytes, and the buffer is
    // shrunk to the decoded length afterwards.
    std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // With no ignore set, decoding stops at the first foreign character; comparing `end` with the
    // text's end turns that partial decode into a failure.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// Strips CR, LF and blanks from the end but only blanks and LF from the front; a text of nothing
// but those characters becomes empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
    return text;
}

// Splits at LF and drops one trailing CR per line. A final LF adds no empty line ("a\nb\n" gives
// "a", "b"), while inner empty lines are kept ("a\n\nb" gives "a", "", "b").
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

// The binary key as stored in a minisign public-key line, after its two-byte algorithm tag.
struct PublicKey {
    std::array<unsigned char, kKeyIdBytes> keyId;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

// The decoded key file must hold, on its first line or the one after an untrusted comment, Base64
// of 42 bytes: the tag "Ed", an 8-byte key id and a 32-byte Ed25519 key.
std::expected<PublicKey, std::string> readPublicKey(std::string_view base64) {
    auto file = fromBase64(trimmed(base64));
    if (!file) return std::unexpected(std::string("the update public key is not valid Base64"));
    const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    auto all = lines(text);
    // An optional comment line, then the key line.
    std::size_t at = !all.empty() && all[0].starts_with("untrusted comment:") ? 1 : 0;
    // An empty file, or one holding only the comment line, has no key line.
    if (at >= all.size()) return std::unexpected(std::string(kInvalidEncoding));
    auto raw = fromBase64(trimmed(all[at]));
    // 2 + 8 + 32 = 42 bytes; any other length or tag is reported as an encoding error, not a wrong
    // key.
    if (!raw || raw->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || (*raw)[0] != 'E' || (*raw)[1] != 'd')
        return std::unexpected(std::string(kInvalidEncoding));
    PublicKey key;
    std::memcpy(key.keyId.data(), raw->data() + 2, kKeyIdBytes);
    std::memcpy(key.key.data(), raw->data() + 2 + kKeyIdBytes, key.key.size());
    return key;
}

}  // namespace

// The key is read before the signature, so a bad key is reported even when the signature is
// malformed too.
std::expected<void, std::string> verifyMinisign(std::span<const std::uint8_t> data, std::string_view signatureBase64,
                                                std::string_view publicKeyBase64) {
    auto key = readPublicKey(publicKeyBase64);
    if (!key) return std::unexpected(key.error());

    auto file = fromBase64(trimmed(signatureBase64));
    if (!file)
        return std::unexpected("the signature \"" + std::string(signatureBase64) +
                               "\" could not be decoded: it is not valid Base64");
    const std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
    auto all = lines(text);
    // untrusted comment, signature, trusted comment, global signature.
    if (all.size() < 4 || !all[0].starts_with("untrusted comment:") || !all[2].starts_with("trusted comment: "))
        return std::unexpected(std::string(kInvalidEncoding));
    auto signature = fromBase64(trimmed(all[1]));
    auto global = fromBase64(trimmed(all[3]));
    // Signature line: tag, 8-byte key id and 64-byte Ed25519 signature (74 bytes); the global line
    // is a bare 64-byte signature.
    if (!signature || signature->size() != 2 + kKeyIdBytes + crypto_sign_BYTES || !global ||
        global->size() != crypto_sign_BYTES)
        return std::unexpected(std::string(kInvalidEncoding));
    // Tag "ED" means the data was hashed before signing, tag "Ed" means the raw bytes were signed;
    // any other tag is refused.
    const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
    const bool legacy = (*signature)[0] == 'E' && (*signature)[1] == 'd';
    if (!prehashed && !legacy) return std::unexpected(std::string(kInvalidEncoding));
    // Comparing key ids first gives a distinct message for a signature made by another key, before
    // any Ed25519 work.
    if (std::memcmp(signature->data() + 2, key->keyId.data(), kKeyIdBytes) != 0)
        return std::unexpected(std::string("The signature was created with a different key than the one provided"));

    const unsigned char* ed25519 = signature->data() + 2 + kKeyIdBytes;
    bool valid;
    if (prehashed) {
        // The digest is unkeyed BLAKE2b at its full 64-byte length, and that digest is the message
        // the Ed25519 signature covers.
        std::array<unsigned char, crypto_generichash_BYTES_MAX> digest;
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        valid = crypto_sign_verify_detached(ed25519, digest.data(), digest.size(), key->key.data()) == 0;
    } else {
        valid = crypto_sign_verify_detached(ed25519, data.data(), data.size(), key->key.data()) == 0;
    }
    // The global signature covers the signature and the trusted comment's text.
    std::string_view trustedComment = all[2].substr(std::strlen("trusted comment: "));
    std::vector<unsigned char> covered(ed25519, ed25519 + crypto_sign_BYTES);
    covered.insert(covered.end(), trustedComment.begin(), trustedComment.end());
    // The global check runs only when the first passed; either failure yields the same message.
    valid = valid && crypto_sign_verify_detached(global->data(), covered.data(), covered.size(), key->key.data()) == 0;
    if (!valid) return std::unexpected(std::string("The signature verification failed"));
    return {};
}

}  // namespace sanelo::groups::updater
