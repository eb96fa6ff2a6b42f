#pragma once
// The plugins and core areas the page reaches as "plugin:NAME|COMMAND", one implementation for
// both hosts. Each is built over the backends of backends.hpp.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/context.hpp"
#include "platform/plugin.hpp"
#include "platform/plugins/backends.hpp"
#include "platform/plugins/resources.hpp"

namespace quillora::platform {

/// Sent to the page when a window changes size: {"width": W, "height": H} in physical pixels.
inline constexpr std::string_view kWindowResizedEvent = "quillora://resize";
/// Sent to the page when a window is maximised, restored, minimised or shown again:
/// {"maximized": bool, "minimized": bool}.
inline constexpr std::string_view kWindowStateEvent = "quillora://window-state";
/// Sent to the page when a registered global shortcut fires: {"shortcut": S, "state": "Pressed"}.
inline constexpr std::string_view kGlobalShortcutEvent = "quillora://global-shortcut";
/// Sent to the page when the desktop's media controls ask the player for something:
/// {"action", "position"?, "volume"?}.
inline constexpr std::string_view kMediaControlEvent = "quillora://media-control";

struct AppIdentity {
    std::string name;
    std::string version;
    std::string identifier;
};

using DataDir = std::function<std::optional<std::filesystem::path>()>;

[[nodiscard]] std::unique_ptr<Plugin> make_opener_plugin(OpenerBackend& opener);
[[nodiscard]] std::unique_ptr<Plugin> make_store_plugin(ResourceTable& resources, DataDir data_dir);
[[nodiscard]] std::unique_ptr<Plugin> make_log_plugin();
struct UpdaterSettings;
[[nodiscard]] std::unique_ptr<Plugin> make_updater_plugin(UpdaterSettings settings, ResourceTable& resources,
                                                          commands::EventSink& events);
[[nodiscard]] std::unique_ptr<Plugin> make_process_plugin(ProcessBackend& process);
[[nodiscard]] std::unique_ptr<Plugin> make_notification_plugin(NotificationBackend& notifications);
[[nodiscard]] std::unique_ptr<Plugin> make_global_shortcut_plugin(ShortcutBackend& shortcuts,
                                                                  commands::EventSink& events);
[[nodiscard]] std::unique_ptr<Plugin> make_dialog_plugin(DialogBackend& dialogs);

[[nodiscard]] std::unique_ptr<Plugin> make_app_plugin(AppIdentity identity);
[[nodiscard]] std::unique_ptr<Plugin> make_window_plugin(WindowBackend& window, std::string title);
[[nodiscard]] std::unique_ptr<Plugin> make_event_plugin(commands::EventSink& events);
[[nodiscard]] std::unique_ptr<Plugin> make_resources_plugin(ResourceTable& resources);

/// True when the opener may open the address: it matches one of "mailto:*", "tel:*",
/// "http://*" and "https://*" (the scheme compared without regard to case) and holds no
/// white space or control character.
[[nodiscard]] bool url_in_opener_scope(std::string_view url);

/// The opener of the desktop: xdg-open started directly (no shell), its exit reaped.
class SystemOpener final : public OpenerBackend {
public:
    void open_url(const std::string& url) override;
    void reveal(const std::string& path) override;
};

/// The store file format: a JSON object. A missing file is an empty store; a file that is not
/// a JSON object throws PluginError.
[[nodiscard]] json::Ordered read_store_file(const std::filesystem::path& path);
/// read_store_file for a store being loaded: a file that is not a JSON object is renamed to
/// NAME.broken-YYYYMMDDTHHMMSSZ beside it, a warning is logged and the store starts empty.
/// Throws PluginError when the file cannot be read or moved aside.
[[nodiscard]] json::Ordered open_store_file(const std::filesystem::path& path);
/// Writes the store pretty-printed to a temporary file beside it and renames it into place, so
/// a crash leaves either the old or the new file. Throws PluginError.
void write_store_file(const std::filesystem::path& path, const json::Ordered& data);
/// Where a store path lives: relative paths under the data folder; absolute paths and paths
/// with ".." are refused (PluginError).
[[nodiscard]] std::filesystem::path store_file_path(const std::filesystem::path& data_dir, std::string_view path);

}  // namespace quillora::platform
