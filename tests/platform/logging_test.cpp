#include <gtest/gtest.h>

#include "platform/logging.hpp"

using namespace quillora;

TEST(Logging, LineFormUsesUtcDateTimeLevelAndTarget) {
    // 2026-12-15 08:33:05 UTC
    const auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1797323585));
    EXPECT_EQ(logging::format_line(logging::Level::Warn, "quillora_lib", "磁盘已满", when),
              "[2026-12-15][08:33:05][WARN][quillora_lib] 磁盘已满");
}
