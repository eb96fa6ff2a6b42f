#pragma once
// Small text helpers shared by every layer. Texts are UTF-8 in std::string.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillora::text {

/// True for the characters of the Unicode property White_Space.
[[nodiscard]] bool is_white_space(char32_t c) noexcept;
/// Removes Unicode white space at both ends.
[[nodiscard]] std::string_view trim(std::string_view s) noexcept;
[[nodiscard]] bool is_blank(std::string_view s) noexcept;

/// A path or file name with a NUL byte would name another file (the system reads it up to the
/// NUL): such arguments are refused with this text.
inline constexpr std::string_view kNulInPath = "file name contained an unexpected NUL byte";
[[nodiscard]] inline bool has_nul(std::string_view s) noexcept { return s.find('\0') != std::string_view::npos; }
/// The longest prefix of at most n bytes that ends at a character boundary.
[[nodiscard]] std::string_view truncate_at_char_boundary(std::string_view s, std::size_t n) noexcept;
[[nodiscard]] bool is_valid_utf8(std::string_view s) noexcept;
/// Decodes bytes as UTF-8, replacing each invalid sequence with U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);
/// Case-insensitive (ASCII) equality.
[[nodiscard]] bool iequals(std::string_view a, std::string_view b) noexcept;
[[nodiscard]] std::string to_lower_ascii(std::string_view s);

/// Decodes one code point at i (advancing i); invalid bytes give U+FFFD and advance one byte.
char32_t next_code_point(std::string_view s, std::size_t& i) noexcept;

}  // namespace quillora::text
