#pragma once
// The service side of the request encryption: the RSA private key opens the "encrypt-key"
// header, whose Base64 text is the AES-256 key of the ECB-encrypted body.

#include <optional>
#include <string>
#include <string_view>

namespace devservice {

/// The decrypted body, or none with the reason in `why`.
std::optional<std::string> decrypt_request(std::string_view encrypt_key, std::string_view body, std::string& why);

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

/// Random bytes from OpenSSL's generator.
std::string random_bytes(std::size_t n);

}  // namespace devservice
