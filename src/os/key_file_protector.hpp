#pragma once
// Protects credential settings with a per-user key: 32 random bytes in a file of mode 0600,
// created on first use, and libsodium's secretbox (XSalsa20-Poly1305). A protected value is
// stored as the marker "quillora-protected:v1:" followed by Base64 of nonce and box; any other
// stored text is an older plain value and is read unchanged.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "core/secret_protector.hpp"

namespace quillora::os {

class KeyFileProtector final : public SecretProtector {
public:
    static constexpr std::string_view kMarker = "quillora-protected:v1:";

    explicit KeyFileProtector(std::filesystem::path key_file) : m_key_file(std::move(key_file)) {}

    [[nodiscard]] std::string protect(std::string_view plain) const override;
    [[nodiscard]] std::optional<std::string> unprotect(std::string_view stored) const override;

private:
    /// Loads the key, creating it when `create` and it does not exist; none when it cannot be had.
    std::optional<std::string> key(bool create) const;

    std::filesystem::path m_key_file;
    mutable std::mutex m_mutex;
    mutable std::optional<std::string> m_key;
};

}  // namespace quillora::os
