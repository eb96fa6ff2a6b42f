/*
 * Base64 helpers over OpenSSL and the unwrapping of an encrypted request body. decrypt_request
 * Base64-decodes encrypt_key and RSA-decrypts it with the embedded development private key under
 * PKCS#1 v1.5 padding, giving Base64 text of a 32-byte key. It then Base64-decodes the body and
 * decrypts it with AES-256 in ECB mode, removing PKCS#7 padding. Each failure returns no value and
 * writes a short reason into why.
 */
#include "dev_crypto.hpp"

#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include "dev_key.hpp"

namespace devservice {

namespace {

// Loaded once, on first use, from the PEM text built in; the -1 makes BIO read up to the
// terminating NUL. If parsing fails the null is kept, and every later decrypt_request fails at
// once.
EVP_PKEY* private_key() {
    static EVP_PKEY* key = [] {
        BIO* bio = BIO_new_mem_buf(kDevPrivateKeyPem, -1);
        EVP_PKEY* k = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        return k;
    }();
    return key;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    // Four characters per started 3-byte group plus one for the NUL EVP_EncodeBlock writes: 5
    // bytes give a 9-byte buffer and 8 characters.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
    // EVP_DecodeBlock needs whole 4-character groups; empty text is refused as well.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // For "QUI=" the call returns 3, and the trailing = brings it to 2.
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (text.ends_with("==")) size -= 2;
    else if (text.ends_with("=")) size -= 1;
    out.resize(size);
    return out;
}

std::string random_bytes(std::size_t n) {
    std::string out(n, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n));
    return out;
}

std::optional<std::string> decrypt_request(std::string_view encrypt_key, std::string_view body, std::string& why) {
    EVP_PKEY* key = private_key();
    if (!key) {
        why = "the development key does not load";
        return std::nullopt;
    }
    auto wrapped = base64_decode(encrypt_key);
    if (!wrapped) {
        why = "encrypt-key is not Base64";
        return std::nullopt;
    }
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    // This first EVP_PKEY_decrypt passes no output buffer and only sets size to the largest
    // possible result.
    std::size_t size = 0;
    const std::string& wrapped_key = *wrapped;
    const auto* in = reinterpret_cast<const unsigned char*>(wrapped_key.data());
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_decrypt(ctx.get(), nullptr, &size, in, wrapped_key.size()) != 1) {
        why = "RSA set-up failed";
        return std::nullopt;
    }
    std::string key_text(size, '\0');
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(key_text.data()), &size, in, wrapped_key.size()) !=
        1) {
        why = "encrypt-key does not decrypt";
        return std::nullopt;
    }
    // The second call replaced size with the true length of the decrypted text.
    key_text.resize(size);
    auto aes_key = base64_decode(key_text);
    // The unwrapped text must itself be Base64 of exactly 32 bytes, the AES-256 key length.
    if (!aes_key || aes_key->size() != 32) {
        why = "the decrypted key is not Base64 of 32 bytes";
        return std::nullopt;
    }
    auto cipher = base64_decode(body);
    if (!cipher || cipher->size() % 16 != 0) {
        why = "the body is not Base64 of whole AES blocks";
        return std::nullopt;
    }
    const std::string& key_bytes = *aes_key;
    const std::string& cipher_bytes = *cipher;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> aes(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // Room for the update output plus one extra block for the final step.
    std::string plain(cipher_bytes.size() + 16, '\0');
    int n = 0;
    int f = 0;
    auto* outp = reinterpret_cast<unsigned char*>(plain.data());
    // ECB takes no IV, hence the null; EVP_DecryptFinal_ex checks and strips the PKCS#7 padding,
    // so n plus f is the plaintext length.
    if (!aes ||
        EVP_DecryptInit_ex(aes.get(), EVP_aes_256_ecb(), nullptr,
                           reinterpret_cast<const unsigned char*>(key_bytes.data()), nullptr) != 1 ||
        EVP_DecryptUpdate(aes.get(), outp, &n, reinterpret_cast<const unsigned char*>(cipher_bytes.data()),
                          static_cast<int>(cipher_bytes.size())) != 1 ||
        EVP_DecryptFinal_ex(aes.get(), outp + n, &f) != 1) {
        why = "the body does not decrypt (key or PKCS#7 padding wrong)";
        return std::nullopt;
    }
    plain.resize(static_cast<std::size_t>(n) + static_cast<std::size_t>(f));
    return plain;
}

}  // namespace devservice
