// The pure rules of the service client: status texts, cuts, base addresses, query encoding.

#include <gtest/gtest.h>

#include "core/text.hpp"
#include "services/service_request.hpp"

using namespace quillora;
using services::QueryPairs;

namespace {

struct StatusCase {
    long status;
    const char* text;
};

class StatusText : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusText, NumberBlankAndReasonPhrase) { EXPECT_EQ(services::status_text(GetParam().status), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Codes, StatusText,
    ::testing::Values(StatusCase{200, "200 OK"}, StatusCase{204, "204 No Content"}, StatusCase{302, "302 Found"},
                      StatusCase{401, "401 Unauthorized"}, StatusCase{404, "404 Not Found"},
                      StatusCase{418, "418 I'm a teapot"}, StatusCase{429, "429 Too Many Requests"},
                      StatusCase{500, "500 Internal Server Error"}, StatusCase{502, "502 Bad Gateway"},
                      StatusCase{503, "503 Service Unavailable"}, StatusCase{299, "299 <unknown status code>"},
                      StatusCase{599, "599 <unknown status code>"}));

struct CutCase {
    std::string text;
    std::size_t limit;
    std::string expected;
};

class CharBoundaryCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(CharBoundaryCut, NeverSplitsACharacter) {
    EXPECT_EQ(text::truncate_at_char_boundary(GetParam().text, GetParam().limit), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cuts, CharBoundaryCut,
                         ::testing::Values(CutCase{"音乐", 6, "音乐"}, CutCase{"音乐", 5, "音"},
                                           CutCase{"音乐", 4, "音"}, CutCase{"音乐", 3, "音"}, CutCase{"音乐", 2, ""},
                                           CutCase{"abc", 0, ""}, CutCase{"ab音", 4, "ab"},
                                           CutCase{std::string(199, 'x') + "音", 200, std::string(199, 'x')},
                                           CutCase{"a😀b", 4, "a"}, CutCase{"a😀b", 5, "a😀"}));

struct BaseCase {
    std::string raw;
    std::string expected;  // empty: an error is expected
    std::string error;
};

class BaseAddress : public ::testing::TestWithParam<BaseCase> {};

TEST_P(BaseAddress, NormalisesOrRefuses) {
    const BaseCase& c = GetParam();
    if (c.error.empty()) {
        EXPECT_EQ(services::normalize_base_url(c.raw), c.expected);
        return;
    }
    try {
        (void)services::normalize_base_url(c.raw);
        FAIL() << "accepted " << c.raw;
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InvalidInput);
        EXPECT_EQ(e.detail(), c.error);
    }
}

const std::string kEmpty = "在线音乐服务地址不能为空";
const std::string kScheme = "在线音乐服务地址必须以 http:// 或 https:// 开头";

INSTANTIATE_TEST_SUITE_P(
    Rules, BaseAddress,
    ::testing::Values(BaseCase{"http://10.0.0.1:5504", "http://10.0.0.1:5504", ""},
                      BaseCase{"  http://10.0.0.1:5504//  ", "http://10.0.0.1:5504", ""},
                      BaseCase{"\u3000\thttps://example.test/api/\n", "https://example.test/api", ""},
                      BaseCase{"http://", "http:", kScheme}, BaseCase{"///", "", kEmpty}, BaseCase{"   ", "", kEmpty},
                      BaseCase{"", "", kEmpty}, BaseCase{"ftp://10.0.0.1", "", kScheme},
                      BaseCase{"HTTP://10.0.0.1", "", kScheme}, BaseCase{"10.0.0.1:5504", "", kScheme}));

TEST(QueryEncoding, FormSerializerOfTheUrlStandard) {
    EXPECT_EQ(services::form_urlencode({}), "");
    EXPECT_EQ(services::form_urlencode({{"keyword", "周杰伦 晴天"}, {"a*-._~", "1+1=2&/"}}),
              "keyword=%E5%91%A8%E6%9D%B0%E4%BC%A6+%E6%99%B4%E5%A4%A9&a*-._%7E=1%2B1%3D2%26%2F");
    EXPECT_EQ(services::form_urlencode({{"email", ""}}), "email=");
}

TEST(QueryEncoding, TraceListFormEscapesQuotesAndControls) {
    EXPECT_EQ(services::debug_pairs({}), "[]");
    EXPECT_EQ(services::debug_pairs({{"k", "v"}, {"歌", "晴天"}}), R"([("k", "v"), ("歌", "晴天")])");
    EXPECT_EQ(services::debug_pairs({{"q\"\\", std::string("a\nb\r\t") + '\0' + "\x01\x7f'"}}),
              R"([("q\"\\", "a\nb\r\t\0\u{1}\u{7f}'")])");
}

TEST(RetryRule, IoHttpAndServerErrorTextsOnly) {
    EXPECT_TRUE(services::is_retryable_error(AppError::io("x")));
    EXPECT_TRUE(services::is_retryable_error(AppError::http("x")));
    EXPECT_TRUE(services::is_retryable_error(AppError::custom("HTTP 503 Service Unavailable: x")));
    EXPECT_FALSE(services::is_retryable_error(AppError::custom("HTTP 404 Not Found: x")));
    EXPECT_FALSE(services::is_retryable_error(AppError::custom("http 500")));
    EXPECT_FALSE(services::is_retryable_error(AppError::invalid_input("HTTP 500")));
    EXPECT_FALSE(services::is_retryable_error(AppError::json("HTTP 500")));
}

}  // namespace
