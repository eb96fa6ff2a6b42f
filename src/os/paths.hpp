#pragma once
// Per-user folders, from the XDG base-directory variables.
//   data:   $XDG_DATA_HOME/com.brelwin.tauri        (app.db, store files, music-cache)
//   logs:   $XDG_STATE_HOME/com.brelwin.tauri/logs  (the local, non-roaming log folder)
//   config: $XDG_CONFIG_HOME/com.brelwin.tauri      (the credential key file)

#include <filesystem>
#include <optional>

namespace quillora::os {

[[nodiscard]] std::optional<std::filesystem::path> app_data_dir();
[[nodiscard]] std::optional<std::filesystem::path> app_log_dir();
[[nodiscard]] std::optional<std::filesystem::path> app_config_dir();

}  // namespace quillora::os
