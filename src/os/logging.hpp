#pragma once
// The process-wide log output: standard output and Quillora.log in the per-user log folder.
// The file is held to 40000 bytes, keeping only the current file; lines read
//   [2026-12-15][08:33:05][WARN][quillora_lib] message
// with UTC date and time. Records below the maximum level (warn) are dropped.

#include <filesystem>
#include <optional>
#include <chrono>
#include <string>
#include <string_view>

namespace quillora::logging {

enum class Level { Trace, Debug, Info, Warn, Error };

inline constexpr std::size_t kMaxFileBytes = 40000;
inline constexpr Level kMaxLevel = Level::Warn;
inline constexpr std::string_view kAppTarget = "quillora_lib";
inline constexpr std::string_view kSchemaTarget = "quillora_lib::database::schema";
/// The service client's request traces.
inline constexpr std::string_view kHttpTarget = "quillora_lib::services::http";

/// Installs the outputs once per process; later calls do nothing. The file output is skipped
/// when the folder is none or cannot be created.
void install(const std::optional<std::filesystem::path>& log_dir, Level max_level = kMaxLevel);

void write(Level level, std::string_view target, std::string_view message);
inline void debug(std::string_view target, std::string_view message) { write(Level::Debug, target, message); }
inline void info(std::string_view target, std::string_view message) { write(Level::Info, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::Warn, target, message); }
inline void error(std::string_view target, std::string_view message) { write(Level::Error, target, message); }

/// Formats one line (without the line break) as the outputs write it.
[[nodiscard]] std::string format_line(Level level, std::string_view target, std::string_view message,
                                      std::chrono::system_clock::time_point when);

}  // namespace quillora::logging
