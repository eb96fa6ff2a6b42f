/*
 * Checks the log line form and that the file sink keeps only warnings and errors while staying
 * under its size cap.
 */
#include <gtest/gtest.h>

#include "platform/logging.hpp"

using namespace quillora;

TEST(Logging, LineFormUsesUtcDateTimeLevelAndTarget) {
    // 2026-12-15 08:33:05 UTC
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1797323585));
    // The line is the UTC date, the time, the upper-case level and the target, each in brackets,
    // then the message after a space.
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
    // Install has already created the file, and the two info lines leave it empty because info is
    // below the level the file takes.
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    // A thousand warnings are more than the cap allows, so the file has to start over at least
    // once.
    for (int i = 0; i < 1000; ++i) logging::warn(logging::kAppTarget, "line " + std::to_string(i));
    logging::error("other", "last one");
    EXPECT_LE(std::filesystem::file_size(file), logging::kMaxFileBytes);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[ERROR][other] last one\n"), std::string::npos);
    EXPECT_EQ(text.str().find("line 0\n"), std::string::npos);  // the older file was dropped
    // Only the log file is left in the directory, so starting over keeps no backup copy.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}
