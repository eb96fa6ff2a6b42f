/*
 * Seals and opens credential values with a key kept in a file. key() loads the key once under the
 * mutex and caches it in m_key, creating the file on demand. protect() seals with a fresh random
 * nonce and Base64-encodes the result behind kMarker, and unprotect() reverses that. Text without
 * the marker passes through unprotect unchanged, and unprotect never creates a key, so a missing
 * key file yields nullopt rather than a new key.
 */
#include "os/key_file_protector.hpp"
#include "core/private_files.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

#include "core/app_error.hpp"

namespace quillora::os {

namespace {

// Takes exactly crypto_secretbox_KEYBYTES bytes from one read: a missing file, a link (O_NOFOLLOW)
// or a short read gives nullopt, and a longer file gives its first bytes.
std::optional<std::string> read_key(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string key(crypto_secretbox_KEYBYTES, '\0');
    const ssize_t n = ::read(fd, key.data(), key.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(key.size())) return std::nullopt;
    return key;
}

}  // namespace

std::optional<std::string> KeyFileProtector::key(bool create) const {
    std::lock_guard guard(m_mutex);
    if (m_key) return m_key;
    if (auto existing = read_key(m_key_file)) return m_key = std::move(existing);
    if (!create) return std::nullopt;

    std::error_code ec;
    // Errors here are ignored; if the folder is still missing, the open below fails and throws.
    files::create_private_folders(m_key_file.parent_path(), ec);
    std::string fresh(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(fresh.data(), fresh.size());
    // Create-exclusive with mode 0600, so the key is never readable by others, even briefly.
    const int fd = ::open(m_key_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // EEXIST means another thread or process created the file between the read above and this
        // open, so its key is taken instead of a second one; if that file cannot be read in full,
        // the call throws.
        if (errno == EEXIST) {
            if (auto raced = read_key(m_key_file)) return m_key = std::move(raced);
        }
        throw AppError::io(std::string("cannot create the credential key file: ") + std::strerror(errno));
    }
    const ssize_t n = ::write(fd, fresh.data(), fresh.size());
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    // A short write or a failed fsync removes the file, so the next call's exclusive create can
    // start afresh.
    if (n != static_cast<ssize_t>(fresh.size()) || !synced) {
        ::unlink(m_key_file.c_str());
        throw AppError::io("cannot write the credential key file");
    }
    return m_key = std::move(fresh);
}

std::string KeyFileProtector::protect(std::string_view plain) const {
    if (sodium_init() < 0) throw AppError::io("libsodium could not be initialised");
    // key(true) either returns a key or throws, so the dereference always has a value.
    const std::string k = *key(true);
    // Layout is nonce, then MAC, then ciphertext: a 10-byte value with libsodium's 24-byte nonce
    // and 16-byte MAC needs 50 bytes.
    std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                          plain.size(), nonce, reinterpret_cast<const unsigned char*>(k.data()));
    std::string encoded(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(sealed.data()),
                      sealed.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating NUL, so the string is cut back to the text before
    // it.
    encoded.resize(std::strlen(encoded.c_str()));
    return std::string(kMarker) + encoded;
}

std::optional<std::string> KeyFileProtector::unprotect(std::string_view stored) const {
    if (stored.substr(0, kMarker.size()) != kMarker) return std::string(stored);
    if (sodium_init() < 0) return std::nullopt;
    const std::string_view encoded = stored.substr(kMarker.size());
    // Decoded bytes never outnumber the encoded characters, so this buffer is large enough; length
    // receives the real count.
    std::string sealed(encoded.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(sealed.data()), sealed.size(), encoded.data(),
                          encoded.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    // Anything shorter than nonce plus MAC cannot hold a box.
    if (length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
    std::optional<std::string> k;
    try {
        k = key(false);
    } catch (const AppError&) {
        return std::nullopt;
    }
    // Without a key file the value cannot be opened, and no key is created here.
    if (!k) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data());
    std::string plain(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // Fails, giving nullopt, when the MAC does not match: a different key or altered bytes.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   length - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(k->data())) != 0)
        return std::nullopt;
    return plain;
}

}  // namespace quillora::os
