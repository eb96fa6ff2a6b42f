#pragma once
// The built-in manifest: identity, the one window, the updater's settings, the default window
// icon and the embedded page files. Nothing changes it at run time.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/embedded_files.hpp"

namespace quillora::app {

struct WindowConfig {
    std::string label = "main";
    std::string url = "index.html";
    std::string title;
    int width = 1330, height = 830;
    int min_width = 900, min_height = 600;
    bool center = true;
    bool decorations = false;
    bool drag_drop_enabled = false;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool visible = true, focus = true, shadow = true;
};

struct Icon {
    int width = 32, height = 32;
    std::vector<std::uint8_t> rgba;  ///< width * height * 4 bytes
};

struct Manifest {
    std::string product_name;
    std::string version;
    std::string identifier;
    WindowConfig main_window;
    std::optional<Icon> default_window_icon;
    std::vector<std::string> updater_endpoints;
    std::string updater_pubkey;
    std::span<const platform::EmbeddedFile> files;
};

/// The program's manifest. Throws std::runtime_error when a built-in value does not parse.
[[nodiscard]] Manifest build_manifest();

/// Builds the manifest on a thread of its own with an 8 MiB stack and waits for it. A failure
/// on that thread writes a line to standard error and exits with code 101; a thread that
/// cannot be started throws std::runtime_error ("unable to create thread with 8MiB stack: ...").
[[nodiscard]] Manifest build_manifest_on_thread();

/// The 32 by 32 RGBA default window icon, drawn in code.
[[nodiscard]] Icon default_window_icon();

}  // namespace quillora::app
