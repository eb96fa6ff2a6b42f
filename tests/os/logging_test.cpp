#include <gtest/gtest.h>

#include "app/application.hpp"
#include "os/logging.hpp"

using namespace quillora;

TEST(Logging, LineFormUsesUtcDateTimeLevelAndTarget) {
    // 2026-12-15 08:33:05 UTC
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1797323585));
    EXPECT_EQ(logging::format_line(logging::Level::Warn, "quillora_lib", "磁盘已满", when),
              "[2026-12-15][08:33:05][WARN][quillora_lib] 磁盘已满");
}

#include <fstream>
#include <sstream>

#include "support/test_app.hpp"

TEST(Logging, OnlyWarningsAndErrorsReachTheFileWhichStaysSmall) {
    quillora::testing_support::TempDir dir;
    logging::install(dir.path());  // the first install in this process wins
    const auto file = dir.path() / "Quillora.log";
    logging::info(logging::kAppTarget, "数据库初始化完成: /tmp/app.db");
    logging::info(logging::kSchemaTarget, "数据库迁移: v0 -> v1");
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    for (int i = 0; i < 1000; ++i) logging::warn(logging::kAppTarget, "line " + std::to_string(i));
    logging::error("other", "last one");
    EXPECT_LE(std::filesystem::file_size(file), logging::kMaxFileBytes);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[ERROR][other] last one\n"), std::string::npos);
    EXPECT_EQ(text.str().find("line 0\n"), std::string::npos);  // the older file was dropped
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // The log names the library's paths: the user's alone, after the file started over too.
    EXPECT_EQ(std::filesystem::status(file).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The service client's traces hold reply bodies (a profile with its e-mail address): the program's
// trace sink keeps them below the level the log passes, so neither standard output nor the log
// file sees them.
TEST(Logging, ServiceTracesReachNoOutput) {
    quillora::testing_support::TempDir dir;
    logging::install(dir.path());  // the first install in this process wins
    const auto env = app::production_environment({"http://127.0.0.1:5504", ""});
    ASSERT_TRUE(env.trace);
    testing::internal::CaptureStdout();
    env.trace(R"([http] RESP 200 OK (52 bytes): {"code":200,"data":{"email":"ada@example.org"}})");
    logging::warn(logging::kAppTarget, "a warning still shows");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("ada@example.org"), std::string::npos) << out;
    EXPECT_EQ(out.find("[http]"), std::string::npos) << out;
    EXPECT_NE(out.find("a warning still shows"), std::string::npos) << out;
}
