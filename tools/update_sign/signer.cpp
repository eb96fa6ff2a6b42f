/*
 * Builds minisign key pairs and signature files with libsodium. generate() fills a key, and the
 * public-key methods wrap its id and public key in minisign's text form. serialize() and parse()
 * turn the key to and from a 104-byte raw file. minisign_sign() makes the signature line, then a
 * global signature over that signature and the trusted comment.
 */
#include "signer.hpp"

#include <cstring>
#include <stdexcept>

#include <sodium.h>

namespace quillora::tools {

namespace {
// Called before every libsodium use; sodium_init returns 1 when already initialised, so repeated
// calls only fail on a real negative result.
void init() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

std::string key_id_hex(const std::array<unsigned char, 8>& id) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Bytes go out from index 7 down to 0, so the id prints as a little-endian number: id[7]=0x1A
    // gives "1A" first.
    for (int i = 7; i >= 0; --i) {
        out += digits[id[i] >> 4];
        out += digits[id[i] & 15];
    }
    return out;
}
}  // namespace

std::string base64(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // ENCODED_LEN counts the terminating NUL, so the string is cut back to the encoded characters.
    out.resize(std::strlen(out.c_str()));
    return out;
}

SigningKey SigningKey::generate() {
    init();
    SigningKey key;
    randombytes_buf(key.id.data(), key.id.size());
    crypto_sign_keypair(key.public_key.data(), key.secret_key.data());
    return key;
}

std::string SigningKey::public_key_line() const {
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(id.data()), id.size());
    raw.append(reinterpret_cast<const char*>(public_key.data()), public_key.size());
    return base64(raw);
}

std::string SigningKey::public_key_text() const {
    return "untrusted comment: minisign public key " + key_id_hex(id) + "\n" + public_key_line() + "\n";
}

std::string SigningKey::public_key_base64() const { return base64(public_key_text()); }

std::string SigningKey::serialize() const {
    std::string out(reinterpret_cast<const char*>(id.data()), id.size());
    out.append(reinterpret_cast<const char*>(public_key.data()), public_key.size());
    out.append(reinterpret_cast<const char*>(secret_key.data()), secret_key.size());
    return out;
}

SigningKey SigningKey::parse(std::string_view bytes) {
    SigningKey key;
    // Size must be exactly 8+32+64 = 104 bytes; the offsets 8 and 40 below follow that order from
    // serialize().
    if (bytes.size() != key.id.size() + key.public_key.size() + key.secret_key.size())
        throw std::runtime_error("not a key file of this tool");
    std::memcpy(key.id.data(), bytes.data(), key.id.size());
    std::memcpy(key.public_key.data(), bytes.data() + 8, key.public_key.size());
    std::memcpy(key.secret_key.data(), bytes.data() + 40, key.secret_key.size());
    return key;
}

std::string minisign_sign(const SigningKey& key, std::string_view data, bool prehashed,
                          std::string_view trusted_comment) {
    init();
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    const auto* message = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t length = data.size();
    // Prehashed mode signs the keyless 64-byte BLAKE2b hash instead of the data, which the "ED"
    // tag then announces.
    if (prehashed) {
        crypto_generichash(hash.data(), hash.size(), message, length, nullptr, 0);
        message = hash.data();
        length = hash.size();
    }
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, message, length, key.secret_key.data());

    std::string line = prehashed ? "ED" : "Ed";
    line.append(reinterpret_cast<const char*>(key.id.data()), key.id.size());
    line.append(reinterpret_cast<const char*>(signature.data()), signature.size());

    // The global signature covers the signature bytes followed by the trusted comment, so editing
    // the comment breaks verification.
    std::string global_message(reinterpret_cast<const char*>(signature.data()), signature.size());
    global_message.append(trusted_comment);
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), key.secret_key.data());

    return "untrusted comment: signature from quillora-update-sign secret key\n" + base64(line) +
           "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
           base64(std::string_view(reinterpret_cast<const char*>(global.data()), global.size())) + "\n";
}

}  // namespace quillora::tools
