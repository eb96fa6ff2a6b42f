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
