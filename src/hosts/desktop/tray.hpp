#pragma once
// The tray icon (a GtkStatusIcon, shown by XEmbed system trays) and its menu. A left click is
// reported to the application's tray handler; the menu opens on the tray's menu gesture only.

#include <vector>

#include "app/application.hpp"
#include "hosts/desktop/gobject_ptr.hpp"

extern "C" {
typedef struct _GtkStatusIcon GtkStatusIcon;
typedef struct _GtkWidget GtkWidget;
}

namespace quillora::hosts {

class Tray {
public:
    explicit Tray(app::Host& host) : m_host(host) {}
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    /// Throws std::runtime_error when the icon cannot be created.
    void build(const app::TrayConfig& config);
    /// True when a system tray has taken the icon.
    [[nodiscard]] bool embedded() const;

private:
    struct Callbacks;

    app::Host& m_host;
    GObjectPtr<GtkStatusIcon> m_icon;
    GObjectPtr<GtkWidget> m_menu;
    std::vector<SignalConnection> m_signals;  // before the objects they hold go
};

}  // namespace quillora::hosts
