#include <gtest/gtest.h>

#include "core/text.hpp"

using namespace quillora;

TEST(Text, TrimRemovesUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(text::trim("  a b \t\n"), "a b");
    EXPECT_EQ(text::trim("\u3000音乐\u00A0"), "音乐");
    EXPECT_EQ(text::trim("\u200Bx"), "\u200Bx");  // zero-width space is not White_Space
    EXPECT_EQ(text::trim(" \u2003 "), "");
    EXPECT_TRUE(text::is_blank("\u3000 "));
}

struct CutCase {
    std::string text;
    std::size_t n;
    std::string expected;
};
class CutAtBoundary : public testing::TestWithParam<CutCase> {};
TEST_P(CutAtBoundary, NeverSplitsACharacter) {
    EXPECT_EQ(text::truncate_at_char_boundary(GetParam().text, GetParam().n), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(All, CutAtBoundary,
                         testing::Values(CutCase{"音乐", 4, "音"}, CutCase{"音乐", 2, ""}, CutCase{"音乐", 6, "音乐"},
                                         CutCase{"abc", 10, "abc"}, CutCase{"ab音", 3, "ab"},
                                         CutCase{"ab音", 5, "ab音"}));

TEST(Text, Utf8ValidityAndLossyDecoding) {
    EXPECT_TRUE(text::is_valid_utf8("音乐 \xEF\xBF\xBD"));
    EXPECT_FALSE(text::is_valid_utf8("\xD2\xF4\xC0\xD6"));  // GBK bytes
    EXPECT_FALSE(text::is_valid_utf8("\xED\xA0\x80"));      // a surrogate
    EXPECT_EQ(text::utf8_lossy("a\xFF"
                               "b"),
              "a\xEF\xBF\xBD"
              "b");
}

// Runs of ASCII are checked eight bytes at a time: a bad byte or a cut character at any place
// among them is still found, and a good character anywhere still passes.
TEST(Text, Utf8ValidityFindsABadByteAnywhereInALongText) {
    const std::string ascii = "/home/user/Music/Artist/Album/01 Song.mp3";
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
        const std::string before = ascii.substr(0, at);
        const std::string after = ascii.substr(at);
        EXPECT_TRUE(text::is_valid_utf8(before + "音" + after)) << at;
        EXPECT_FALSE(text::is_valid_utf8(before + "\xFF" + after)) << at;
        EXPECT_FALSE(text::is_valid_utf8(before + "\xE9\x9F")) << at;  // 音 cut short at the end
    }
}
