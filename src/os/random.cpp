/*
 * Draws bytes from the kernel's getrandom and turns them into text: lower-case hex for one-time
 * names, and Z85 for the per-run invoke key, which generate builds from 16 random bytes and
 * matches compares without stopping at the first differing byte. The raw bytes are wiped with
 * sodium_memzero once they have been encoded.
 */
#include "os/random.hpp"

#include <cerrno>
#include <cstring>
#include <sys/random.h>
#include <vector>

#include <sodium.h>

#include "core/app_error.hpp"

namespace quillora::os {

void system_random_bytes(unsigned char* out, std::size_t size) {
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked for, so the loop asks again for the rest; an
    // interrupted call (EINTR) is retried, and any other error throws with the system's text.
    while (filled < size) {
        const ssize_t n = ::getrandom(out + filled, size - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw AppError::io(std::strerror(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
}

std::string random_hex(std::size_t bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::vector<unsigned char> raw(bytes);
    system_random_bytes(raw.data(), raw.size());
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char b : raw) {
        // High nibble first, so the byte 0xA5 becomes "a5".
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    sodium_memzero(raw.data(), raw.size());
    return out;
}

std::string z85_encode(const unsigned char* data, std::size_t size) {
    static constexpr char kAlphabet[] =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::string out;
    out.reserve(size * 5 / 4);
    // Each group of four bytes becomes five characters, so 16 bytes give 20 characters; bytes past
    // the last whole group of four are not encoded.
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        // The four bytes are read big-endian into one 32-bit value.
        std::uint32_t value = (std::uint32_t(data[i]) << 24) | (std::uint32_t(data[i + 1]) << 16) |
                              (std::uint32_t(data[i + 2]) << 8) | std::uint32_t(data[i + 3]);
        char block[5];
        // Digits are filled from the last position back, so the most significant base-85 digit
        // comes first: the value 85 gives "00010".
        for (int k = 4; k >= 0; --k) {
            block[k] = kAlphabet[value % 85];
            value /= 85;
        }
        out.append(block, 5);
    }
    return out;
}

InvokeKey InvokeKey::generate() {
    unsigned char bytes[16];
    system_random_bytes(bytes, sizeof bytes);
    std::string text = z85_encode(bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return InvokeKey(std::move(text));
}

bool InvokeKey::matches(std::string_view candidate) const noexcept {
    // The length is compared first because sodium_memcmp compares a fixed count of bytes; a
    // candidate of the wrong length is refused at once, and only the content comparison runs in
    // constant time.
    if (candidate.size() != m_text.size()) return false;
    return sodium_memcmp(candidate.data(), m_text.data(), m_text.size()) == 0;
}

}  // namespace quillora::os
