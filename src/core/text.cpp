/*
 * UTF-8 helpers built on one decoder, next_code_point, which trim, is_valid_utf8 and utf8_lossy
 * all step through. The decoder never reads past the view, and it turns any bad sequence into
 * U+FFFD while moving on one byte, so callers resume at the next byte. An encoded U+FFFD also
 * decodes to 0xFFFD, so callers tell the two apart by the three bytes consumed. The case helpers
 * fold only ASCII A-Z.
 */
#include "core/text.hpp"

#include <cstdint>
#include <cstring>

namespace quillora::text {

bool is_white_space(char32_t c) noexcept {
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

// Requires i < s.size(). For example, with E2 82 AC the lead byte E2 gives len 3 and bits 0x2, and
// two continuation bytes make 0x20AC, which is at least 0x800, so i advances 3.
char32_t next_code_point(std::string_view s, std::size_t& i) noexcept {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms are refused: C0 80 decodes to 0, which is below the 0x80 minimum. Values past
    // U+10FFFF and UTF-16 surrogates are refused too.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

std::string_view trim(std::string_view s) noexcept {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t next = start;
        if (!is_white_space(next_code_point(s, next))) break;
        start = next;
    }
    std::size_t end = s.size();
    while (end > start) {
        // Step back to the start of the last character.
        std::size_t begin = end - 1;
        while (begin > start && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80) --begin;
        // The last character counts only if it decodes as white space ending exactly at end, so a
        // stray or cut-off byte there stops the trim.
        std::size_t probe = begin;
        if (!is_white_space(next_code_point(s, probe)) || probe != end) break;
        end = begin;
    }
    return s.substr(start, end - start);
}

bool is_blank(std::string_view s) noexcept { return trim(s).empty(); }

std::string_view truncate_at_char_boundary(std::string_view s, std::size_t n) noexcept {
    if (s.size() <= n) return s;
    // Backs off over continuation bytes. For C3 A9 with n = 1, s[1] is A9, so the result is empty
    // rather than half a character.
    std::size_t i = n;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return s.substr(0, i);
}

bool is_valid_utf8(std::string_view s) noexcept {
    std::size_t i = 0;
    while (i < s.size()) {
        // Runs of ASCII, of which paths and titles mostly are, eight bytes at a time: a folder scan
        // checks every path it finds.
        for (std::uint64_t word = 0; i + 8 <= s.size(); i += 8) {
            std::memcpy(&word, s.data() + i, 8);
            // Any byte with its top bit set ends the fast run, leaving i at that word's start for
            // the decoder to check byte by byte.
            if (word & 0x8080808080808080ull) break;
        }
        if (i == s.size()) break;
        const std::size_t before = i;
        const char32_t cp = next_code_point(s, i);
        // A literal U+FFFD is valid text; only a replacement made for bad bytes fails the check.
        if (cp == 0xFFFD && !(i - before == 3 && s.substr(before, 3) == "\xEF\xBF\xBD")) return false;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    // Valid input is copied whole, skipping the per-character rebuild.
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t before = i;
        const char32_t cp = next_code_point(bytes, i);
        if (cp == 0xFFFD && !(i - before == 3 && bytes.substr(before, 3) == "\xEF\xBF\xBD")) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(bytes.substr(before, i - before));
        }
    }
    return out;
}

bool iequals(std::string_view a, std::string_view b) noexcept {
    // Bytes outside A-Z, including UTF-8 bytes, must match exactly.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string to_lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace quillora::text
