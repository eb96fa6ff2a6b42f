#pragma once
// The desktop's dialogs (GTK's native file chooser and message dialog), notifications
// (libnotify) and global shortcuts (keybinder, X11 key grabs).

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/manifest.hpp"
#include "platform/plugins/backends.hpp"

extern "C" {
typedef struct _NotifyNotification NotifyNotification;
}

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

/// Where a file chooser opens: the folder the page names, or the folder of the file it names
/// (with that file chosen, or as the name to save under), when that folder exists; otherwise
/// `home`. GTK would open on its list of recent files, where a typed path leads nowhere.
struct ChooserStart {
    std::string folder;
    std::string file;  ///< a name in `folder`, or empty
};
[[nodiscard]] ChooserStart chooser_start(const std::string& default_path, bool saving, const std::string& home);

/// The chooser's title: the one the page asks for, else one that says what it picks.
[[nodiscard]] std::string chooser_title(const platform::FileDialogOptions& options, bool saving);

/// A notification's body as the notification server reads it: its markup characters escaped,
/// so a song named "Rock & <Roll>" shows as it is named.
[[nodiscard]] std::string notification_body_markup(const std::string& text);

/// Notifications of the same title replace each other (the now-playing one follows the song
/// instead of piling up), and each carries the program's icon: `icon_name` as installed in the
/// icon theme and named by the launcher `icon_name`.desktop, and `icon` itself where the theme
/// has no such icon (a program that was not installed).
class LibnotifyNotifications final : public platform::NotificationBackend {
public:
    LibnotifyNotifications(const std::string& app_name, std::string icon_name, std::optional<app::Icon> icon);
    ~LibnotifyNotifications() override;
    void notify(const std::string& title, const std::string& body, const std::string& icon) override;

private:
    std::string m_icon_name;
    std::optional<app::Icon> m_icon;
    /// The last notification of each title, shown again with new text.
    std::map<std::string, NotifyNotification*> m_shown;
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
