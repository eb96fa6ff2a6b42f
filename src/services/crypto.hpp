#pragma once
// The encryption that registration and login bodies travel under.
//
// These are weak primitives (AES in ECB mode, RSA PKCS#1 v1.5 with a 512-bit key), and they are
// kept only because they are what the online service speaks: it decrypts the "encrypt-key"
// header with its private key and the body with the key found there. They protect the password
// on the plain-HTTP link against casual reading, not against a determined attacker.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quillora::services {

/// Fills a buffer from the random source (the environment's random_bytes).
using RandomBytes = std::function<void(unsigned char*, std::size_t)>;

/// The 62 characters a body key is drawn from, indexed 0-61.
inline constexpr std::string_view kAesKeyAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

/// A new body key of 32 characters, each drawn without bias from 4 random bytes.
[[nodiscard]] std::string random_aes_key(const RandomBytes& random);
/// The character one 4-byte draw gives (read least significant byte first), or 0 when the draw
/// must be thrown away (0xF8000000 and above).
[[nodiscard]] char key_character_for_draw(std::uint32_t draw) noexcept;

/// Base64 (standard alphabet, padded) of AES-256-ECB with PKCS#7 padding.
/// Throws Custom "AES 密钥初始化失败: {}" when the key is not 32 bytes.
[[nodiscard]] std::string aes_encrypt_to_base64(std::string_view plaintext, std::string_view key);
/// Base64 of the RSA PKCS#1 v1.5 encryption of the text under the Base64 DER public key.
/// Throws Custom "RSA 公钥解析失败: {}", "RSA 公钥加载失败: {}" or "RSA 加密失败: {}".
[[nodiscard]] std::string rsa_encrypt_with_public_key(std::string_view text, std::string_view public_key_base64);

[[nodiscard]] std::string base64_encode(std::string_view bytes);
/// Strict standard Base64 with padding; throws std::invalid_argument with the fault.
[[nodiscard]] std::string base64_decode(std::string_view text);

/// The headers and body of one encrypted request.
struct EncryptedBody {
    std::string encrypt_key;  ///< the "encrypt-key" header
    std::string body;         ///< the raw request body
};
/// Draws a key, encrypts the JSON text with it and the key under the public key.
[[nodiscard]] EncryptedBody encrypt_request_body(std::string_view json_text, std::string_view public_key_base64,
                                                 const RandomBytes& random);

}  // namespace quillora::services
