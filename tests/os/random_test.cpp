/*
 * Checks the random helpers: Z85 encoding against a fixed vector, invoke keys that are fresh each
 * run and match only whole, and lower-case hex strings of the requested length.
 */
#include <gtest/gtest.h>

#include "os/random.hpp"

using namespace quillora::os;

TEST(Z85, EncodesTheReferenceVector) {
    // Eight bytes give ten characters, since Z85 turns each four bytes into five.
    const unsigned char hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(hello, sizeof hello), "HelloWorld");
}

TEST(InvokeKey, TwentyCharactersFreshEachRunComparedWhole) {
    InvokeKey a = InvokeKey::generate();
    InvokeKey b = InvokeKey::generate();
    EXPECT_EQ(a.text().size(), 20u);
    EXPECT_NE(a.text(), b.text());
    EXPECT_TRUE(a.matches(a.text()));
    EXPECT_FALSE(a.matches(b.text()));
    // A 19-character prefix must fail, so matching is on the whole key, not on a prefix of it.
    EXPECT_FALSE(a.matches(a.text().substr(0, 19)));
    EXPECT_FALSE(a.matches(""));
}

TEST(RandomHex, TwoLowerCaseHexDigitsPerByteFreshEachCall) {
    const std::string a = random_hex(16);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, random_hex(16));
    // Zero bytes give the empty string.
    EXPECT_EQ(random_hex(0), "");
}
