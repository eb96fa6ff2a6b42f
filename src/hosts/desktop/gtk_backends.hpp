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
