// The body key draw, AES-ECB and RSA encryption of the account requests.

#include <gtest/gtest.h>

#include <deque>

#include <openssl/evp.h>

#include "app/service_defaults.hpp"
#include "core/app_error.hpp"
#include "services/crypto.hpp"

using namespace quillora;

namespace {

// Expected key character for one 32-bit draw: the draw's top six bits (draw >> 26) pick the
// character, so 0x68000000 >> 26 = 26 gives 'a' and 0xD0000000 >> 26 = 52 gives '0'.
struct DrawCase {
    std::uint32_t draw;
    char expected;  // 0: thrown away
};

class KeyDraw : public ::testing::TestWithParam<DrawCase> {};

TEST_P(KeyDraw, TopSixBitsIndexTheAlphabet) {
    EXPECT_EQ(services::key_character_for_draw(GetParam().draw), GetParam().expected);
}

// Cases sit at the edges of each run of the alphabet: 0x03FFFFFF still has top bits 0, and
// 0xF7FFFFFF has 61 ('9'). 0xF8000000 and 0xFFFFFFFF give 62 and 63, which have no character and
// must come back as 0.
INSTANTIATE_TEST_SUITE_P(Draws, KeyDraw,
                         ::testing::Values(DrawCase{0x00000000u, 'A'}, DrawCase{0x03FFFFFFu, 'A'},
                                           DrawCase{0x04000000u, 'B'}, DrawCase{0x68000000u, 'a'},
                                           DrawCase{0xD0000000u, '0'}, DrawCase{0xF7FFFFFFu, '9'},
                                           DrawCase{0xF8000000u, 0}, DrawCase{0xFFFFFFFFu, 0}));

/// Hands out 4-byte draws in order (least significant byte first), then zeros.
services::RandomBytes scripted_draws(std::deque<std::uint32_t> draws) {
    // The queue lives behind a shared_ptr so every copy of the returned callable drains the same
    // draws, and a second call continues where the first stopped.
    auto queue = std::make_shared<std::deque<std::uint32_t>>(std::move(draws));
    return [queue](unsigned char* out, std::size_t n) {
        // Only whole 4-byte groups are written; if n is not a multiple of 4, the tail bytes are
        // left untouched.
        for (std::size_t i = 0; i + 4 <= n; i += 4) {
            std::uint32_t v = 0;
            if (!queue->empty()) {
                v = queue->front();
                queue->pop_front();
            }
            // Low byte first, so a draw of 0xF8000000 is written as 00 00 00 F8.
            for (int b = 0; b < 4; ++b) out[i + b] = static_cast<unsigned char>(v >> (8 * b));
        }
    };
}

// The first two draws (top bits 62 and 63) are rejected and replaced by the next ones. 0xF7FFFFFF
// then gives '9', 0x04000000 gives 'B', and the 30 zero draws that follow give 'A'. The result
// only matches if random_aes_key reads each 4-byte group little-endian.
TEST(KeyDraw, RejectedDrawsAreDrawnAgainAndBytesAreLittleEndian) {
    const std::string key =
        services::random_aes_key(scripted_draws({0xF8000000u, 0xFFFFFFFFu, 0xF7FFFFFFu, 0x04000000u}));
    EXPECT_EQ(key, "9B" + std::string(30, 'A'));
}

TEST(KeyDraw, SystemRandomKeysUseOnlyTheAlphabet) {
    std::string previous;
    // std::rand is never seeded, so the keys repeat from run to run, but each must still differ
    // from the one just before it and pass the length and alphabet checks.
    for (int i = 0; i < 20; ++i) {
        const std::string key = services::random_aes_key([](unsigned char* out, std::size_t n) {
            for (std::size_t j = 0; j < n; ++j) out[j] = static_cast<unsigned char>(std::rand());
        });
        ASSERT_EQ(key.size(), 32u);
        EXPECT_EQ(key.find_first_not_of(services::kAesKeyAlphabet), std::string::npos) << key;
        EXPECT_NE(key, previous);
        previous = key;
    }
}

// Reference decryption with OpenSSL checks the service output independently. It returns the text
// "<bad padding>" instead of throwing, so a mismatch shows up in the EXPECT_EQ message.
std::string aes_decrypt(const std::string& ciphertext, const std::string& key) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    // One extra block of room for what EVP_DecryptFinal_ex writes after the update output.
    std::string out(ciphertext.size() + 16, '\0');
    int n = 0;
    int f = 0;
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(ciphertext.data()), static_cast<int>(ciphertext.size()));
    const int ok = EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &f);
    EVP_CIPHER_CTX_free(ctx);
    if (ok != 1) return "<bad padding>";
    out.resize(static_cast<std::size_t>(n + f));
    return out;
}

// Exactly 32 characters, the key length AES-256 needs.
const std::string kKey = "0123456789abcdefghijABCDEFGHIJKL";

// Ciphertext is the plaintext rounded up to the next multiple of 16, with a full block added when
// it is already aligned (0 -> 16, 16 -> 32, 100 -> 112). Base64 length is 4 * ceil(bytes / 3), so
// 112 bytes give 152 characters.
struct AesCase {
    std::size_t plaintext_bytes;
    std::size_t cipher_bytes;
    std::size_t base64_chars;
};

class AesSizes : public ::testing::TestWithParam<AesCase> {};

TEST_P(AesSizes, Pkcs7PaddingAndRoundTrip) {
    const std::string plain(GetParam().plaintext_bytes, 'x');
    const std::string encoded = services::aes_encrypt_to_base64(plain, kKey);
    EXPECT_EQ(encoded.size(), GetParam().base64_chars);
    const std::string cipher = services::base64_decode(encoded);
    EXPECT_EQ(cipher.size(), GetParam().cipher_bytes);
    EXPECT_EQ(aes_decrypt(cipher, kKey), plain);
}

INSTANTIATE_TEST_SUITE_P(Lengths, AesSizes,
                         ::testing::Values(AesCase{0, 16, 24}, AesCase{15, 16, 24}, AesCase{16, 32, 44},
                                           AesCase{17, 32, 44}, AesCase{100, 112, 152}));

// ECB encrypts each 16-byte block on its own, so two identical blocks of 'q' give two identical
// cipher blocks. A 5-byte key must fail at key setup with the given prefix.
TEST(Aes, EqualBlocksGiveEqualCiphertextAndWrongKeysAreRefused) {
    const std::string cipher = services::base64_decode(services::aes_encrypt_to_base64(std::string(32, 'q'), kKey));
    EXPECT_EQ(cipher.substr(0, 16), cipher.substr(16, 16));
    EXPECT_EQ(aes_decrypt(cipher, kKey), std::string(32, 'q'));
    try {
        (void)services::aes_encrypt_to_base64("{}", "short");
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Custom);
        EXPECT_TRUE(e.detail().starts_with("AES 密钥初始化失败: ")) << e.detail();
    }
}

TEST(Base64, StandardAlphabetWithPadding) {
    EXPECT_EQ(services::base64_encode(""), "");
    EXPECT_EQ(services::base64_encode("f"), "Zg==");
    EXPECT_EQ(services::base64_encode("fo"), "Zm8=");
    EXPECT_EQ(services::base64_encode("foo"), "Zm9v");
    EXPECT_EQ(services::base64_encode("\xfb\xff"), "+/8=");
    EXPECT_EQ(services::base64_decode("+/8="), "\xfb\xff");
    EXPECT_EQ(services::base64_decode("Zm9vYg=="), "foob");
    // Each is rejected: a length that is not a multiple of 4, too much padding, data after
    // padding, the URL-safe alphabet, and embedded whitespace.
    for (const char* bad : {"Zg=", "Z===", "Zg=a", "-_8=", "Zm9v Zg=="})
        EXPECT_THROW((void)services::base64_decode(bad), std::invalid_argument) << bad;
}

// The 32-byte key's base64 form is 44 characters, and the result is 88 base64 characters, one
// 64-byte block. Two calls on the same input differ, so the encryption mixes in fresh randomness.
TEST(Rsa, BuiltInKeyGivesOneBlockThatChangesEveryCall) {
    const std::string key_text = services::base64_encode(kKey);
    ASSERT_EQ(key_text.size(), 44u);
    const std::string a = services::rsa_encrypt_with_public_key(key_text, app::kServicePublicKey);
    const std::string b = services::rsa_encrypt_with_public_key(key_text, app::kServicePublicKey);
    EXPECT_EQ(a.size(), 88u);
    EXPECT_NE(a, b);
}

struct RsaFailure {
    std::string key;
    std::string text;
    std::string prefix;
};

class RsaErrors : public ::testing::TestWithParam<RsaFailure> {};

TEST_P(RsaErrors, GuardTheBuiltInKey) {
    try {
        (void)services::rsa_encrypt_with_public_key(GetParam().text, GetParam().key);
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Custom);
        EXPECT_TRUE(e.detail().starts_with(GetParam().prefix)) << e.detail();
    }
}

// One case per stage: text that is not base64, base64 that does not load as a key, and a 54-byte
// message that is too long for the built-in key, while the 44 bytes above fit.
INSTANTIATE_TEST_SUITE_P(Keys, RsaErrors,
                         ::testing::Values(RsaFailure{"not base64!", "x", "RSA 公钥解析失败: "},
                                           RsaFailure{"AAAA", "x", "RSA 公钥加载失败: "},
                                           RsaFailure{std::string(app::kServicePublicKey), std::string(54, 'k'),
                                                      "RSA 加密失败: "}));

}  // namespace
