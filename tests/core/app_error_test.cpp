/*
 * Checks that each AppError factory gives a fixed code and a message made of a kind-specific
 * prefix plus the given text, and that payload() carries the same pair. Custom errors get the code
 * INTERNAL and keep their text without a prefix. The last test pins the debug form.
 */
#include <gtest/gtest.h>

#include "core/app_error.hpp"

using namespace quillora;

struct AppErrorCase {
    AppError error;
    std::string code;
    std::string message;
};

class AppErrorForm : public testing::TestWithParam<AppErrorCase> {};

TEST_P(AppErrorForm, CodeAndMessageFollowTheVariant) {
    const auto& c = GetParam();
    EXPECT_EQ(c.error.code(), c.code);
    EXPECT_EQ(c.error.message(), c.message);
    // The payload must match code() and message() exactly, so the two can never drift apart.
    EXPECT_EQ(c.error.payload(), (ErrorPayload{c.code, c.message}));
}

INSTANTIATE_TEST_SUITE_P(
    All, AppErrorForm,
    testing::Values(
        AppErrorCase{AppError::io("No such file"), "IO_ERROR", "IO 错误: No such file"},
        AppErrorCase{AppError::database("no such table: x"), "DATABASE_ERROR", "数据库错误: no such table: x"},
        AppErrorCase{AppError::json("expected value"), "JSON_ERROR", "JSON 解析错误: expected value"},
        AppErrorCase{AppError::http("timed out"), "HTTP_ERROR", "HTTP 错误: timed out"},
        AppErrorCase{AppError::not_found("配置项 'k' 不存在"), "NOT_FOUND", "未找到: 配置项 'k' 不存在"},
        AppErrorCase{AppError::invalid_input("配置键不能为空"), "INVALID_INPUT", "参数无效: 配置键不能为空"},
        AppErrorCase{AppError::custom("扫描后音乐目录未找到"), "INTERNAL", "扫描后音乐目录未找到"},
        AppErrorCase{AppError::custom(std::string(kPoisonedLock)), "INTERNAL",
                     "poisoned lock: another task failed inside"}));

// The debug form wraps the raw text, without its prefix, as VariantName("…") and escapes inner
// quotes: a"b becomes "a\"b".
TEST(AppError, DebugFormNamesTheVariant) { EXPECT_EQ(AppError::not_found("a\"b").debug(), "NotFound(\"a\\\"b\")"); }
