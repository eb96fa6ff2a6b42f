#pragma once
// The desktop's dialogs (GTK's native file chooser and message dialog), notifications
// (libnotify) and global shortcuts (keybinder, X11 key grabs).

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/plugins/backends.hpp"

namespace quillora::hosts {

class GtkDialogs final : public platform::DialogBackend {
public:
    /// `parent` gives the window the dialogs belong to (a GtkWindow*), or null.
    explicit GtkDialogs(std::function<void*()> parent) : m_parent(std::move(parent)) {}
    void open(const platform::FileDialogOptions& options, std::function<void(std::vector<std::string>)> done) override;
    void save(const platform::FileDialogOptions& options,
              std::function<void(std::optional<std::string>)> done) override;
    void message(const platform::MessageDialogOptions& options, std::function<void(bool)> done) override;

private:
    std::function<void*()> m_parent;
};

/// A notification's body as the notification server reads it: its markup characters escaped,
/// so a song named "Rock & <Roll>" shows as it is named.
[[nodiscard]] std::string notification_body_markup(const std::string& text);

class LibnotifyNotifications final : public platform::NotificationBackend {
public:
    explicit LibnotifyNotifications(const std::string& app_name);
    ~LibnotifyNotifications() override;
    void notify(const std::string& title, const std::string& body, const std::string& icon) override;
};

class KeybinderShortcuts final : public platform::ShortcutBackend {
public:
    KeybinderShortcuts();
    ~KeybinderShortcuts() override;
    bool register_shortcut(const std::string& accelerator, std::function<void(const std::string&)> on_event) override;
    void unregister_shortcut(const std::string& accelerator) override;

    struct Binding {
        std::string keystring;
        std::function<void(const std::string&)> on_event;
    };

private:
    std::map<std::string, std::unique_ptr<Binding>> m_bindings;
};

}  // namespace quillora::hosts
