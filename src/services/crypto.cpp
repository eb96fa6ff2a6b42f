/*
 * Encrypts request bodies. random_aes_key draws a 32-character key by rejection sampling, and
 * aes_encrypt_to_base64 encrypts the JSON with that key under AES-256-ECB.
 * rsa_encrypt_with_public_key then wraps the Base64 of the key under the service's DER public key,
 * and encrypt_request_body runs these steps in that order. Base64 is written by hand in both
 * directions. OpenSSL objects live in unique_ptrs with matching free functions, so every throw
 * releases them, and each failure becomes an AppError::custom carrying the drained OpenSSL error
 * queue.
 */
#include "services/crypto.hpp"

#include <memory>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "core/app_error.hpp"

namespace quillora::services {

namespace {

// The standard Base64 alphabet, indexed by a 6-bit group value, so 19 is 'T'.
constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The AES-256 key size in bytes; random_aes_key produces exactly this many one-byte characters,
// and aes_encrypt_to_base64 demands this length.
constexpr std::size_t kKeyLength = 32;

/// The queued OpenSSL errors as one text (the queue is emptied).
std::string openssl_message(std::string_view fallback) {
    std::string out;
    // Drains every queued code, so this failure's errors do not stay queued into a later unrelated
    // message; an empty queue yields the fallback instead.
    while (unsigned long code = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        if (!out.empty()) out += "; ";
        out += buf;
    }
    return out.empty() ? std::string(fallback) : out;
}

// Deleters that let unique_ptr release each OpenSSL object with its own free call on every exit
// path, thrown ones included.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};

}  // namespace

char key_character_for_draw(std::uint32_t draw) noexcept {
    // 0xF8000000 is 62 << 26, so any lower draw shifted right by 26 gives 0-61, a valid index into
    // the 62-character alphabet. The top 2^27 values (1 draw in 32) would give 62 or 63 and are
    // rejected, which keeps all characters equally likely. For example, 0x04000000 >> 26 = 1 gives
    // 'B'.
    if (draw >= 0xF8000000u) return 0;
    return kAesKeyAlphabet[draw >> 26];
}

std::string random_aes_key(const RandomBytes& random) {
    std::string key;
    key.reserve(kKeyLength);
    // A rejected draw adds nothing, so the loop keeps consuming 4 bytes per draw until 32
    // characters are kept.
    while (key.size() < kKeyLength) {
        unsigned char bytes[4];
        random(bytes, sizeof bytes);
        // The bytes are combined least significant first by shifts, so the same bytes give the
        // same draw on any host byte order.
        const std::uint32_t draw = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                   (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                   (static_cast<std::uint32_t>(bytes[3]) << 24);
        if (char c = key_character_for_draw(draw)) key += c;
    }
    return key;
}

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Each started group of 3 input bytes becomes 4 characters, so 5 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // A tail of 1 or 2 bytes is zero-filled to 24 bits. One byte yields two characters and "==",
    // two bytes yield three characters and "=". For example, "M" (0x4D) gives indices 19 and 16,
    // so "TQ==".
    if (rest > 0) {
        std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64_decode(std::string_view text) {
    // Only padded input is accepted, so "TQ" fails on length while "TQ==" decodes.
    if (text.size() % 4 != 0) throw std::invalid_argument("Invalid input length " + std::to_string(text.size()));
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t v = 0;
        int padding = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            const bool last_group = i + 4 == text.size();
            // '=' counts as padding only in the last group, at position 2 or 3, and at position 2
            // only when position 3 is '=' too. It still shifts v so that the data bits keep their
            // place. Any other '=' falls through to the alphabet lookup and throws.
            if (c == '=' && last_group && j >= 2 && (j == 3 || text[i + 3] == '=')) {
                ++padding;
                v <<= 6;
                continue;
            }
            const auto pos = kBase64Alphabet.find(c);
            if (pos == std::string_view::npos || padding > 0)
                throw std::invalid_argument("Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) +
                                            ", offset " + std::to_string(i + j) + ".");
            v = (v << 6) | static_cast<std::uint32_t>(pos);
        }
        // The padding count says how many of the 3 bytes are real: "TQ==" has 2 and yields only
        // 0x4D.
        out += static_cast<char>((v >> 16) & 0xFF);
        if (padding < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (padding < 1) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

std::string aes_encrypt_to_base64(std::string_view plaintext, std::string_view key) {
    // The key's length selects AES-256, and any other length is refused before OpenSSL is
    // involved.
    if (key.size() != kKeyLength)
        throw AppError::custom("AES 密钥初始化失败: Invalid key length " + std::to_string(key.size()) +
                               ", expected 32 bytes");
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    const auto* key_bytes = reinterpret_cast<const unsigned char*>(key.data());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key_bytes, nullptr) != 1)
        throw AppError::custom("AES 密钥初始化失败: " + openssl_message("cipher initialisation failed"));
    // PKCS#7 padding is the cipher context's default: a whole block is added to full blocks.
    std::string out(plaintext.size() + 16, '\0');
    int written = 0;
    int final_bytes = 0;
    auto* dest = reinterpret_cast<unsigned char*>(out.data());
    // Final writes the padded last block right after the bytes Update wrote, hence dest + written.
    // The plaintext + 16 buffer covers the 1 to 16 padding bytes, so both 20 and 16 plaintext
    // bytes come out as 32.
    if (EVP_EncryptUpdate(ctx.get(), dest, &written, reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), dest + written, &final_bytes) != 1)
        throw AppError::custom("AES 加密失败: " + openssl_message("encryption failed"));
    // Trims the buffer to the bytes actually written, always a multiple of 16.
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(final_bytes));
    return base64_encode(out);
}

std::string rsa_encrypt_with_public_key(std::string_view text, std::string_view public_key_base64) {
    std::string der;
    // Malformed Base64 in the key gets its own message, separate from a DER load failure.
    try {
        der = base64_decode(public_key_base64);
    } catch (const std::invalid_argument& e) {
        throw AppError::custom(std::string("RSA 公钥解析失败: ") + e.what());
    }
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_PUBKEY advances p past the bytes it parsed, and the next check uses that to refuse extra
    // bytes after the key.
    std::unique_ptr<EVP_PKEY, PkeyFree> key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
    if (!key) throw AppError::custom("RSA 公钥加载失败: " + openssl_message("not a DER SubjectPublicKeyInfo"));
    if (p != reinterpret_cast<const unsigned char*>(der.data()) + der.size())
        throw AppError::custom("RSA 公钥加载失败: trailing data after the SubjectPublicKeyInfo");
    // A well-formed SubjectPublicKeyInfo holding any other key type is refused here, before
    // encryption is set up.
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
        throw AppError::custom("RSA 公钥加载失败: the key is not an rsaEncryption key");

    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
        throw AppError::custom("RSA 加密失败: " + openssl_message("cannot set up RSA encryption"));
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t size = 0;
    // The first call, with a null output, only reports the output size. The second call writes the
    // ciphertext and sets size to the length produced, which the resize applies.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &size, in, text.size()) != 1)
        throw AppError::custom("RSA 加密失败: " + openssl_message("encryption refused"));
    std::string out(size, '\0');
    if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size, in, text.size()) != 1)
        throw AppError::custom("RSA 加密失败: " + openssl_message("encryption refused"));
    out.resize(size);
    return base64_encode(out);
}

EncryptedBody encrypt_request_body(std::string_view json_text, std::string_view public_key_base64,
                                   const RandomBytes& random) {
    // The key is drawn first, so a throwing random source stops the call before anything is
    // encrypted.
    const std::string key = random_aes_key(random);
    EncryptedBody out;
    out.body = aes_encrypt_to_base64(json_text, key);
    // The key is Base64-encoded before RSA, so the header carries Base64 of the RSA ciphertext of
    // the key's 44-character Base64 text, not of the 32 raw characters.
    out.encrypt_key = rsa_encrypt_with_public_key(base64_encode(key), public_key_base64);
    return out;
}

}  // namespace quillora::services
