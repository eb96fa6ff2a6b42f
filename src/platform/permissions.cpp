/*
 * Holds the resolved grant table and the opener's address patterns as compile-time arrays, exposes
 * both read-only through spans, and answers AccessList queries by splitting a
 * "plugin:AREA|COMMAND" key and looking up the row for that area and command. Each row carries one
 * flag per window label; any label other than "main" and "desktop-lyrics" is refused before the
 * table is searched. The rows are ordered by who may call them: first those both windows share,
 * then the two only desktop-lyrics has, then those only main has. Nothing is built or changed at
 * run time.
 */
#include "platform/permissions.hpp"

#include <array>

namespace quillora::platform {

namespace {

// The two permission sets, resolved. `main-capability` grants window "main" the default sets of
// the nine core areas and of the dialog, notification, opener, process, store, updater and log
// plugins, the window commands close, hide, maximize, minimize, toggle_maximize and
// start_dragging, and the global-shortcut commands is_registered, register and unregister.
// `desktop-lyrics-capability` grants window "desktop-lyrics" the nine core default sets, the
// log plugin's default set and the window commands close, start_dragging, set_always_on_top and
// show. Every grant holds only for pages served from the embedded files.
constexpr Grant kGrants[] = {
    {"app", "bundle_type", true, true},
    {"app", "identifier", true, true},
    {"app", "name", true, true},
    {"app", "register_listener", true, true},
    {"app", "remove_listener", true, true},
    {"app", "version", true, true},
    {"app", "framework_version", true, true},
    {"event", "emit", true, true},
    {"event", "emit_to", true, true},
    {"event", "listen", true, true},
    {"event", "unlisten", true, true},
    {"image", "from_bytes", true, true},
    {"image", "from_path", true, true},
    {"image", "new", true, true},
    {"image", "rgba", true, true},
    {"image", "size", true, true},
    {"menu", "append", true, true},
    {"menu", "create_default", true, true},
    {"menu", "get", true, true},
    {"menu", "insert", true, true},
    {"menu", "is_checked", true, true},
    {"menu", "is_enabled", true, true},
    {"menu", "items", true, true},
    {"menu", "new", true, true},
    {"menu", "popup", true, true},
    {"menu", "prepend", true, true},
    {"menu", "remove", true, true},
    {"menu", "remove_at", true, true},
    {"menu", "set_accelerator", true, true},
    {"menu", "set_as_app_menu", true, true},
    {"menu", "set_as_help_menu_for_nsapp", true, true},
    {"menu", "set_as_window_menu", true, true},
    {"menu", "set_as_windows_menu_for_nsapp", true, true},
    {"menu", "set_checked", true, true},
    {"menu", "set_enabled", true, true},
    {"menu", "set_icon", true, true},
    {"menu", "set_text", true, true},
    {"menu", "text", true, true},
    {"path", "basename", true, true},
    {"path", "dirname", true, true},
    {"path", "extname", true, true},
    {"path", "is_absolute", true, true},
    {"path", "join", true, true},
    {"path", "normalize", true, true},
    {"path", "resolve", true, true},
    {"path", "resolve_directory", true, true},
    {"resources", "close", true, true},
    {"tray", "get_by_id", true, true},
    {"tray", "new", true, true},
    {"tray", "remove_by_id", true, true},
    {"tray", "set_icon", true, true},
    {"tray", "set_icon_as_template", true, true},
    {"tray", "set_menu", true, true},
    {"tray", "set_show_menu_on_left_click", true, true},
    {"tray", "set_temp_dir_path", true, true},
    {"tray", "set_title", true, true},
    {"tray", "set_tooltip", true, true},
    {"tray", "set_visible", true, true},
    {"webview", "get_all_webviews", true, true},
    {"webview", "internal_toggle_devtools", true, true},
    {"webview", "webview_position", true, true},
    {"webview", "webview_size", true, true},
    {"window", "available_monitors", true, true},
    {"window", "current_monitor", true, true},
    {"window", "cursor_position", true, true},
    {"window", "get_all_windows", true, true},
    {"window", "inner_position", true, true},
    {"window", "inner_size", true, true},
    {"window", "internal_toggle_maximize", true, true},
    {"window", "is_always_on_top", true, true},
    {"window", "is_closable", true, true},
    {"window", "is_decorated", true, true},
    {"window", "is_enabled", true, true},
    {"window", "is_focused", true, true},
    {"window", "is_fullscreen", true, true},
    {"window", "is_maximizable", true, true},
    {"window", "is_maximized", true, true},
    {"window", "is_minimizable", true, true},
    {"window", "is_minimized", true, true},
    {"window", "is_resizable", true, true},
    {"window", "is_visible", true, true},
    {"window", "monitor_from_point", true, true},
    {"window", "outer_position", true, true},
    {"window", "outer_size", true, true},
    {"window", "primary_monitor", true, true},
    {"window", "scale_factor", true, true},
    {"window", "theme", true, true},
    {"window", "title", true, true},
    {"window", "close", true, true},
    {"window", "start_dragging", true, true},
    {"log", "log", true, true},
    {"window", "set_always_on_top", false, true},
    {"window", "show", false, true},
    {"window", "hide", true, false},
    {"window", "maximize", true, false},
    {"window", "minimize", true, false},
    {"window", "toggle_maximize", true, false},
    {"dialog", "message", true, false},
    {"dialog", "open", true, false},
    {"dialog", "save", true, false},
    {"notification", "batch", true, false},
    {"notification", "cancel", true, false},
    {"notification", "check_permissions", true, false},
    {"notification", "create_channel", true, false},
    {"notification", "delete_channel", true, false},
    {"notification", "get_active", true, false},
    {"notification", "get_pending", true, false},
    {"notification", "is_permission_granted", true, false},
    {"notification", "list_channels", true, false},
    {"notification", "notify", true, false},
    {"notification", "permission_state", true, false},
    {"notification", "register_action_types", true, false},
    {"notification", "register_listener", true, false},
    {"notification", "remove_active", true, false},
    {"notification", "request_permission", true, false},
    {"notification", "show", true, false},
    {"opener", "open_url", true, false},
    {"opener", "reveal_item_in_dir", true, false},
    {"process", "exit", true, false},
    {"process", "restart", true, false},
    {"store", "clear", true, false},
    {"store", "delete", true, false},
    {"store", "entries", true, false},
    {"store", "get", true, false},
    {"store", "get_store", true, false},
    {"store", "has", true, false},
    {"store", "keys", true, false},
    {"store", "length", true, false},
    {"store", "load", true, false},
    {"store", "reload", true, false},
    {"store", "reset", true, false},
    {"store", "save", true, false},
    {"store", "set", true, false},
    {"store", "values", true, false},
    {"updater", "check", true, false},
    {"updater", "download", true, false},
    {"updater", "download_and_install", true, false},
    {"updater", "install", true, false},
    {"global-shortcut", "is_registered", true, false},
    {"global-shortcut", "register", true, false},
    {"global-shortcut", "unregister", true, false},
};

// The patterns are kept here only as text; nothing in this file matches an address against them.
// The opener backend expects each address to be checked against this scope before it is handed
// over.
constexpr std::array<std::string_view, 4> kOpenerScope = {"mailto:*", "tel:*", "http://*", "https://*"};

}  // namespace

// The span views the static array directly, so it stays valid for the whole program, needs no
// copy, and its size is the number of rows in kGrants.
std::span<const Grant> resolved_grants() { return kGrants; }

// The std::array converts to a span of its four elements, valid for the program's lifetime like
// the grant table.
std::span<const std::string_view> opener_url_scope() { return kOpenerScope; }

bool WindowPermissions::allows(std::string_view window, std::string_view command_key) const {
    constexpr std::string_view prefix = "plugin:";
    // substr clamps its length to what the string holds, so a key shorter than the prefix,
    // including an empty one, simply compares unequal and is refused instead of throwing.
    if (command_key.substr(0, prefix.size()) != prefix) return false;
    const std::string_view rest = command_key.substr(prefix.size());
    const auto bar = rest.find('|');
    // Only the first bar splits the key: "plugin:window|a|b" gives area "window" and command
    // "a|b", which no row holds, so it is refused later. A key with no bar at all, such as
    // "plugin:window", is refused here.
    if (bar == std::string_view::npos) return false;
    const std::string_view area = rest.substr(0, bar);
    const std::string_view command = rest.substr(bar + 1);
    // Labels are compared exactly, so a label differing only in case or with extra characters
    // matches neither window and every key is refused for it.
    const bool is_main = window == "main";
    const bool is_lyrics = window == "desktop-lyrics";
    if (!is_main && !is_lyrics) return false;
    // Example: "plugin:window|minimize" from "desktop-lyrics" finds the row {window, minimize,
    // true, false} and returns false. The same key from "main" returns true, and
    // "plugin:window|show" from "main" returns false. The first matching row answers at once, even
    // with false, so a later duplicate of the same area and command would never be consulted.
    for (const Grant& g : kGrants)
        if (g.area == area && g.command == command) return is_main ? g.main : g.desktop_lyrics;
    // Reached only when no row matches, so any area or command not in the table is refused for
    // both windows.
    return false;
}

}  // namespace quillora::platform
