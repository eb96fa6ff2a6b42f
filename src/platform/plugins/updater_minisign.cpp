// minisign signatures, checked with libsodium.
//
// A public key is the Base64 line of "Ed" + key id (8 bytes) + Ed25519 key (32 bytes), after
// an untrusted comment line. A signature file has four lines: an untrusted comment, the Base64
// of algorithm (2 bytes) + key id (8) + signature (64), "trusted comment: TEXT", and the
// Base64 of the global signature, which signs the signature followed by TEXT.
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sodium.h>

#include "platform/plugins/plugin_base.hpp"
#include "platform/plugins/updater.hpp"

namespace quillora::platform {

namespace {

// The trusted prefix includes its trailing space, so removing kTrusted.size() characters leaves
// exactly the signed comment text.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// Decodes standard padded Base64. The buffer is an upper bound on the output, since 4 characters
// give at most 3 bytes, plus slack. Decoding fails unless every input character was consumed,
// because no characters are listed to be ignored.
std::optional<std::string> base64_decode(std::string_view text) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// Splits at '\n' and drops a trailing '\r', so CRLF text reads like LF text. A final newline adds
// no empty line, because the loop stops once the text is used up, but blank lines inside are kept:
// "a\r\nb\n" gives {"a", "b"}.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// A key or signature file's text, given either as it stands or as Base64 of it. Anything else
// (a bare key line) is returned as it stands.
std::string text_or_base64(std::string_view value) {
    // Trailing newlines, carriage returns and spaces are trimmed only for the Base64 attempt.
    std::string_view trimmed = value;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r' || trimmed.back() == ' '))
        trimmed.remove_suffix(1);
    // Decoded text counts only when it starts with the untrusted-comment prefix; otherwise the
    // original, untrimmed value is returned.
    if (auto decoded = base64_decode(trimmed); decoded && decoded->starts_with(kUntrusted)) return *decoded;
    return std::string(value);
}

std::string hex_key_id(const unsigned char* id) {
    // minisign prints key ids as the little-endian number in upper-case hexadecimal.
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Walks from the last byte to the first, two hex digits each, so the bytes 01 00 00 00 00 00
    // 00 00 print as 0000000000000001.
    for (int i = 7; i >= 0; --i) {
        out += digits[id[i] >> 4];
        out += digits[id[i] & 15];
    }
    return out;
}

// A parsed public key: the 8-byte id that a signature must carry and the 32-byte Ed25519 key.
struct PublicKey {
    std::array<unsigned char, 8> id{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

// Takes the last non-empty line that is not an untrusted comment, so a full key file and a bare
// key line both work. With no such line the empty line decodes to nothing and fails the size test.
// The decoded line must be 42 bytes: "Ed", id, key.
PublicKey read_public_key(std::string_view pubkey) {
    if (pubkey.empty()) throw PluginError("no update key is configured, so no update can be verified");
    const std::string text = text_or_base64(pubkey);
    std::string_view line;
    for (std::string_view l : lines_of(text))
        if (!l.empty() && !l.starts_with(kUntrusted)) line = l;
    auto bytes = base64_decode(line);
    if (!bytes || bytes->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES)
        throw PluginError("the update key is not a minisign public key");
    if (bytes->compare(0, 2, "Ed") != 0)
        throw PluginError("the update key is not an Ed25519 minisign key (algorithm \"" + bytes->substr(0, 2) + "\")");
    PublicKey key;
    std::memcpy(key.id.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, key.key.size());
    return key;
}

[[noreturn]] void malformed(const std::string& why) {
    throw PluginError("the update's signature is malformed (" + why + "), so the package is not installed");
}

}  // namespace

MinisignSignature::MinisignSignature(std::string_view signature_text, std::string_view pubkey) {
    // sodium_init returns a negative value only on failure; after a first success further calls
    // return 1 and do nothing.
    if (sodium_init() < 0) throw PluginError("libsodium cannot be initialised");
    const PublicKey key = read_public_key(pubkey);

    const std::string text = text_or_base64(signature_text);
    const auto lines = lines_of(text);
    if (lines.size() < 4) malformed("it has " + std::to_string(lines.size()) + " of its 4 lines");
    if (!lines[0].starts_with(kUntrusted)) malformed("no untrusted comment");
    if (!lines[2].starts_with(kTrusted)) malformed("no trusted comment");
    // Lines beyond the fourth are accepted only when empty, which allows trailing blank lines.
    for (std::size_t i = 4; i < lines.size(); ++i)
        if (!lines[i].empty()) malformed("text after the global signature");
    const auto sig = base64_decode(lines[1]);
    // 74 bytes: 2 of algorithm, 8 of key id and 64 of signature.
    if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES) malformed("the signature line is not 74 bytes of Base64");
    const auto global = base64_decode(lines[3]);
    if (!global || global->size() != crypto_sign_BYTES) malformed("the global signature is not 64 bytes of Base64");

    m_algorithm = sig->substr(0, 2);
    // "Ed" signs the package bytes directly; "ED" signs the 64-byte BLAKE2b hash of the package,
    // which verify_data and verify_file compute.
    if (m_algorithm != "Ed" && m_algorithm != "ED")
        throw PluginError("the update's signature uses the unknown algorithm \"" + m_algorithm +
                          "\", so the package is not installed");
    const auto* sig_id = reinterpret_cast<const unsigned char*>(sig->data() + 2);
    // The key ids are compared before any cryptography, so a package signed with another key is
    // reported with both ids rather than as a bad signature.
    if (std::memcmp(sig_id, key.id.data(), 8) != 0)
        throw PluginError("the update was signed with another key (" + hex_key_id(sig_id) + ", expected " +
                          hex_key_id(key.id.data()) + "), so the package is not installed");
    // Only the 64 signature bytes are kept. The global signature over the trusted comment is not
    // checked here but in trusted_comment().
    m_signature = sig->substr(10);
    m_global = *global;
    m_comment = std::string(lines[2].substr(kTrusted.size()));
    m_key.assign(reinterpret_cast<const char*>(key.key.data()), key.key.size());
}

namespace {

[[noreturn]] void data_does_not_verify() {
    throw PluginError(
        "the update package's signature does not verify: the package is damaged or was not "
        "signed with the update key, so it is not installed");
}

// crypto_sign_verify_detached returns 0 only when the signature matches; the constructor ensures
// the key holds 32 bytes and the signature 64.
bool verifies(std::string_view signature, const unsigned char* message, std::size_t length, std::string_view key) {
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()), message, length,
                                       reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

// A file mapped for reading, unmapped when it goes.
class Mapping {
public:
    // An empty file is left unmapped, since mmap refuses a zero length; bytes() then gives an
    // empty view, which still goes through verification.
    explicit Mapping(int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            throw PluginError(std::string("the update package cannot be read: ") + std::strerror(errno));
        m_size = static_cast<std::size_t>(st.st_size);
        if (m_size == 0) return;
        void* data = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED)
            throw PluginError(std::string("the update package cannot be read: ") + std::strerror(errno));
        m_data = data;
    }
    // Copying is deleted so that one mapping is never unmapped twice.
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping() {
        if (m_data) ::munmap(m_data, m_size);
    }
    [[nodiscard]] std::string_view bytes() const {
        return m_data ? std::string_view(static_cast<const char*>(m_data), m_size) : std::string_view();
    }

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace

// Returns nothing on success and throws when the package does not verify.
void MinisignSignature::verify_data(std::string_view data) const {
    const auto* message = reinterpret_cast<const unsigned char*>(data.data());
    if (m_algorithm == "ED") {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
        // Unkeyed BLAKE2b with the largest output, 64 bytes, the same parameters verify_file uses,
        // so both paths hash alike.
        crypto_generichash(hash.data(), hash.size(), message, data.size(), nullptr, 0);
        if (!verifies(m_signature, hash.data(), hash.size(), m_key)) data_does_not_verify();
    } else if (!verifies(m_signature, message, data.size(), m_key)) {
        data_does_not_verify();
    }
}

void MinisignSignature::verify_file(int fd) const {
    if (m_algorithm != "ED") {
        // The legacy form signs the whole package at once: it is read through a mapping, which
        // the system pages in and out, not copied into memory.
        const Mapping mapping(fd);
        verify_data(mapping.bytes());
        return;
    }
    // Streams the file in 64 KiB reads into the hash; the result equals what verify_data would
    // hash for the same bytes.
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::array<unsigned char, std::size_t{64} * 1024> buffer{};
    for (off_t offset = 0;;) {
        // pread at an explicit offset neither uses nor moves the descriptor's file position. An
        // interrupted read is retried and a zero-byte read ends the loop.
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw PluginError(std::string("the update package cannot be read: ") + std::strerror(errno));
        if (n == 0) break;
        crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(n));
        offset += n;
    }
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash_final(&state, hash.data(), hash.size());
    if (!verifies(m_signature, hash.data(), hash.size(), m_key)) data_does_not_verify();
}

// Verifies the global signature over the 64 signature bytes followed by the comment text on every
// call, and only then returns the text, so a caller never receives an unverified comment.
std::string MinisignSignature::trusted_comment() const {
    const std::string signed_comment = m_signature + m_comment;
    if (!verifies(m_global, reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                  m_key))
        throw PluginError("the update signature's trusted comment does not verify, so the package is not installed");
    return m_comment;
}

// Checks in order: key and signature parse with matching key ids, the data's signature, then the
// trusted comment, whose text is returned.
std::string verify_minisign(std::string_view data, std::string_view signature_text, std::string_view pubkey) {
    const MinisignSignature signature(signature_text, pubkey);
    signature.verify_data(data);
    return signature.trusted_comment();
}

}  // namespace quillora::platform
