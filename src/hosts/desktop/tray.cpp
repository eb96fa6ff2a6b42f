/*
 * Shows a GTK status icon with a menu built from app::TrayConfig, and passes its clicks and menu
 * choices to the app layer along with m_host. build creates the icon from raw RGBA pixels and
 * makes one menu item per config entry, tagged with its id. Every signal is connected through
 * m_signals, which the destructor clears before destroying the menu and hiding the icon.
 */
#include "hosts/desktop/tray.hpp"

#include <stdexcept>
#include <string>

#include <gtk/gtk.h>

namespace quillora::hosts {

// GtkStatusIcon and gtk_menu_popup are deprecated in GTK 3, so their warnings are silenced until
// the end of the file.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

struct Tray::Callbacks {
    static app::TrayEvent::Button button_of(guint button) {
        // Button 3 is Right and 2 is Middle; any other number, such as 8, counts as Left.
        return button == 3   ? app::TrayEvent::Button::Right
               : button == 2 ? app::TrayEvent::Button::Middle
                             : app::TrayEvent::Button::Left;
    }

    static gboolean press(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<Tray*>(data);
        // GDK sends ordinary presses before the double-click press, so a double click reaches the
        // app as two Down clicks followed by a DoubleClick.
        app::TrayEvent e{event->type == GDK_2BUTTON_PRESS ? app::TrayEvent::Type::DoubleClick
                                                          : app::TrayEvent::Type::Click};
        e.button = button_of(event->button);
        e.state = app::TrayEvent::State::Down;
        app::on_tray_icon_event(self->m_host, e);
        // FALSE leaves the event to any further handlers.
        return FALSE;
    }

    static gboolean release(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<Tray*>(data);
        app::TrayEvent e{app::TrayEvent::Type::Click};
        e.button = button_of(event->button);
        e.state = app::TrayEvent::State::Up;
        app::on_tray_icon_event(self->m_host, e);
        return FALSE;
    }

    static void popup(GtkStatusIcon* icon, guint button, guint time, gpointer data) {
        auto* self = static_cast<Tray*>(data);
        // The menu is placed next to the icon, using the button and time that came with the
        // signal.
        gtk_menu_popup(GTK_MENU(self->m_menu.get()), nullptr, nullptr, gtk_status_icon_position_menu, icon, button,
                       time);
    }

    static void activate(GtkMenuItem* item, gpointer data) {
        auto* self = static_cast<Tray*>(data);
        const auto* id = static_cast<const std::string*>(g_object_get_data(G_OBJECT(item), "quillora-id"));
        // Items carry the id that build attached; an item without one is ignored.
        if (id) app::on_tray_menu_event(self->m_host, *id);
    }
};

Tray::~Tray() {
    // The connections go first, before the menu and icon they were made on.
    m_signals.clear();
    if (m_menu) gtk_widget_destroy(m_menu.get());
    // Hiding takes the icon off the tray before m_icon drops its reference.
    if (m_icon) gtk_status_icon_set_visible(m_icon.get(), FALSE);
}

void Tray::build(const app::TrayConfig& config) {
    GBytes* bytes = g_bytes_new(config.icon.rgba.data(), config.icon.rgba.size());
    // The pixels are 8-bit RGBA rows of width * 4 bytes, so a 32×32 icon needs 4096 bytes with a
    // row stride of 128.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, config.icon.width,
                                                  config.icon.height, config.icon.width * 4);
    g_bytes_unref(bytes);
    m_icon = GObjectPtr<GtkStatusIcon>::adopt(gtk_status_icon_new_from_pixbuf(pixbuf));
    g_object_unref(pixbuf);
    if (!m_icon) throw std::runtime_error("the tray icon could not be created");
    GtkStatusIcon* icon = m_icon.get();
    gtk_status_icon_set_tooltip_text(icon, config.tooltip.c_str());
    gtk_status_icon_set_title(icon, config.tooltip.c_str());
    // No gtk_status_icon_set_name: on an icon that exists it unrealizes and shows the tray's plug
    // window again while the tray embeds it, and GDK then sees a map it never froze for
    // ("gdk_window_thaw_toplevel_updates: assertion ... failed"). The plug's class is the
    // program's own all the same (g_set_prgname).

    m_menu = GObjectPtr<GtkWidget>::ref_sink(gtk_menu_new());
    for (const app::MenuItem& item : config.menu) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
        gtk_widget_set_sensitive(entry, item.enabled);
        // Each item owns its id string, which is deleted along with the item.
        g_object_set_data_full(G_OBJECT(entry), "quillora-id", new std::string(item.id),
                               [](gpointer p) { delete static_cast<std::string*>(p); });
        m_signals.emplace_back(entry, "activate", G_CALLBACK(&Callbacks::activate), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(m_menu.get()), entry);
    }
    gtk_widget_show_all(m_menu.get());
    // The menu opens on the tray service's menu gesture (a right click), never on a left click.
    m_signals.emplace_back(icon, "popup-menu", G_CALLBACK(&Callbacks::popup), this);
    m_signals.emplace_back(icon, "button-press-event", G_CALLBACK(&Callbacks::press), this);
    m_signals.emplace_back(icon, "button-release-event", G_CALLBACK(&Callbacks::release), this);
    gtk_status_icon_set_visible(icon, TRUE);
}

// False when there is no icon or while no tray has embedded it.
bool Tray::embedded() const { return m_icon && gtk_status_icon_is_embedded(m_icon.get()); }

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace quillora::hosts
