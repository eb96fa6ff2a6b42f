#pragma once
// What the plugins need from the platform, one small interface per service. The desktop host
// implements them with GTK, libnotify, keybinder and xdg-open; the browser host with scripted
// stand-ins that tests drive and read. Every call is made on the host's main thread, and a
// callback given to a backend must be called exactly once, on the main thread as well.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillora::platform {

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual void minimize(const std::string& label) = 0;
    virtual void maximize(const std::string& label) = 0;
    virtual void toggle_maximize(const std::string& label) = 0;
    [[nodiscard]] virtual bool is_maximized(const std::string& label) = 0;
    [[nodiscard]] virtual bool is_minimized(const std::string& label) = 0;
    [[nodiscard]] virtual bool is_visible(const std::string& label) = 0;
    [[nodiscard]] virtual bool is_focused(const std::string& label) = 0;
    /// Starts moving the window with the pointer, from the button press the page is handling.
    virtual void start_dragging(const std::string& label) = 0;
    /// A close request: the host runs it through the window-event handler, which hides.
    virtual void request_close(const std::string& label) = 0;
    virtual void hide(const std::string& label) = 0;
    virtual void show(const std::string& label) = 0;
    virtual void set_always_on_top(const std::string& label, bool on_top) = 0;
    /// Inner size in physical pixels, and the scale factor.
    struct Size {
        int width = 0, height = 0;
    };
    [[nodiscard]] virtual Size inner_size(const std::string& label) = 0;
    [[nodiscard]] virtual double scale_factor(const std::string& label) = 0;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct FileDialogOptions {
    std::string title;
    std::string default_path;
    bool directory = false;
    bool multiple = false;
    std::vector<FileFilter> filters;
};

struct MessageDialogOptions {
    std::string title;
    std::string message;
    std::string kind;          ///< "info", "warning" or "error"
    std::string ok_label;      ///< empty: the toolkit's own
    std::string cancel_label;  ///< empty: no cancel button
};

class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    /// The chosen paths; an empty list when the user cancelled.
    virtual void open(const FileDialogOptions& options, std::function<void(std::vector<std::string>)> done) = 0;
    /// The chosen path; none when the user cancelled.
    virtual void save(const FileDialogOptions& options, std::function<void(std::optional<std::string>)> done) = 0;
    /// True when the user confirmed (OK or Yes).
    virtual void message(const MessageDialogOptions& options, std::function<void(bool)> done) = 0;
};

class NotificationBackend {
public:
    virtual ~NotificationBackend() = default;
    /// Shows a desktop notification. Throws std::runtime_error with the service's text.
    virtual void notify(const std::string& title, const std::string& body, const std::string& icon) = 0;
};

class ShortcutBackend {
public:
    virtual ~ShortcutBackend() = default;
    /// Registers an accelerator such as "MediaPlayPause" or "CommandOrControl+Shift+P"; the
    /// callback gets "Pressed" for each press. False when the system refused it.
    virtual bool register_shortcut(const std::string& accelerator,
                                   std::function<void(const std::string&)> on_event) = 0;
    virtual void unregister_shortcut(const std::string& accelerator) = 0;
};

class OpenerBackend {
public:
    virtual ~OpenerBackend() = default;
    /// Hands an address (already checked against the scope) to the system. Throws
    /// std::runtime_error when it cannot be started.
    virtual void open_url(const std::string& url) = 0;
    /// Shows a file in the system's file manager.
    virtual void reveal(const std::string& path) = 0;
};

class ProcessBackend {
public:
    virtual ~ProcessBackend() = default;
    /// Ends the event loop; the process exits with the code.
    virtual void exit(int code) = 0;
    /// Starts the program anew and ends this process.
    virtual void restart() = 0;
};

struct Backends {
    WindowBackend& window;
    DialogBackend& dialogs;
    NotificationBackend& notifications;
    ShortcutBackend& shortcuts;
    OpenerBackend& opener;
    ProcessBackend& process;
};

}  // namespace quillora::platform
