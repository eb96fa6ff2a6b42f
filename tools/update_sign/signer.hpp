#pragma once
// minisign key pairs and signatures made with libsodium, for the development update channel and
// the tests (which make their own key pairs). The secret key here is a raw file of this tool,
// not minisign's encrypted format: it signs nothing outside development.

#include <array>
#include <string>
#include <string_view>

namespace quillora::tools {

struct SigningKey {
    std::array<unsigned char, 8> id{};
    std::array<unsigned char, 32> public_key{};
    std::array<unsigned char, 64> secret_key{};  ///< libsodium's form: seed and public key

    /// A new key pair with a random key id. Throws std::runtime_error.
    static SigningKey generate();
    /// The public key line: Base64 of "Ed", the key id and the key.
    [[nodiscard]] std::string public_key_line() const;
    /// The public key file's text: "untrusted comment: minisign public key ID\n" and the line.
    [[nodiscard]] std::string public_key_text() const;
    /// Base64 of public_key_text(), the form the program's update key takes (152 characters).
    [[nodiscard]] std::string public_key_base64() const;

    /// The raw key file of this tool (id, public and secret key), and back.
    [[nodiscard]] std::string serialize() const;
    static SigningKey parse(std::string_view bytes);
};

/// A minisign signature file's text for `data`: "ED" signs its BLAKE2b-512 hash (prehashed),
/// "Ed" the data itself.
[[nodiscard]] std::string minisign_sign(const SigningKey& key, std::string_view data, bool prehashed,
                                        std::string_view trusted_comment);

[[nodiscard]] std::string base64(std::string_view bytes);

}  // namespace quillora::tools
