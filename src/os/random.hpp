#pragma once
// The system's random source and the per-run invoke key.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillora::os {

/// Fills the buffer from the operating system (getrandom). Throws AppError::Io on failure.
void system_random_bytes(unsigned char* out, std::size_t size);

/// `bytes` random bytes from the operating system as lower-case hexadecimal text (twice as many
/// characters): one-time names and secrets. Throws AppError::Io on failure.
[[nodiscard]] std::string random_hex(std::size_t bytes);

/// Z85 text of data whose size is a multiple of four.
[[nodiscard]] std::string z85_encode(const unsigned char* data, std::size_t size);

/// The key every IPC request must carry: 16 random bytes as 20 characters of Z85, drawn once per
/// run and held only in memory.
class InvokeKey {
public:
    static InvokeKey generate();  ///< Throws AppError::Io when the random source fails.
    explicit InvokeKey(std::string text) : m_text(std::move(text)) {}

    [[nodiscard]] const std::string& text() const noexcept { return m_text; }
    /// Compares in constant time for keys of the right length.
    [[nodiscard]] bool matches(std::string_view candidate) const noexcept;

private:
    std::string m_text;
};

}  // namespace quillora::os
