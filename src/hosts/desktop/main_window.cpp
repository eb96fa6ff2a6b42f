#include "hosts/desktop/main_window.hpp"

#include <gtk/gtk.h>

#include <string>

namespace quillora::hosts {

namespace {

// The name that the frame's style rules select, so they reach window "main" alone (not the
// file choosers and message dialogs, which keep the desktop's theme).
constexpr const char* kWindowName = "quillora-main";

// Without a compositor GTK draws a solid frame of its theme's colours (light, in the default
// theme) around a window with its own title bar; it takes the page's background instead. With
// a compositor that frame is the transparent shadow and these rules change nothing.
std::string frame_css(bool dark) {
    const std::string bg = dark ? "#121214" : "#ffffff";
    const std::string border = dark ? "#353538" : "#d9d9de";
    const std::string name = std::string("#") + kWindowName;
    return name + ".solid-csd { background-color: " + bg + "; box-shadow: inset 0 0 0 4px " + bg + "; }\n" + name +
           ".solid-csd decoration { background-color: " + bg + "; border-color: " + border + "; box-shadow: none; }\n";
}

}  // namespace

struct MainWindow::Callbacks {
    static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<MainWindow*>(data);
        return self->m_events.close_requested && self->m_events.close_requested() ? TRUE : FALSE;
    }

    static gboolean configure_event(GtkWidget* widget, GdkEventConfigure*, gpointer data) {
        auto* self = static_cast<MainWindow*>(data);
        int w = 0, h = 0;
        gtk_window_get_size(GTK_WINDOW(widget), &w, &h);
        if (w != self->m_width || h != self->m_height) {
            self->m_width = w;
            self->m_height = h;
            const int scale = gtk_widget_get_scale_factor(widget);
            if (self->m_events.resized) self->m_events.resized(w * scale, h * scale);
        }
        return FALSE;
    }

    static gboolean window_state_event(GtkWidget*, GdkEventWindowState* event, gpointer data) {
        auto* self = static_cast<MainWindow*>(data);
        const bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        const bool iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        if (maximized == self->m_maximized && iconified == self->m_iconified) return FALSE;
        self->m_maximized = maximized;
        self->m_iconified = iconified;
        if (self->m_events.state_changed) self->m_events.state_changed(maximized, iconified);
        return FALSE;
    }

    // The page's title bar asks for the move drag while it handles a press; the press itself
    // is only seen here, so the last one is kept (the page gets every press as well).
    static gboolean button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<MainWindow*>(data);
        if (event->type != GDK_BUTTON_PRESS) return FALSE;
        self->m_press = {event->button, event->x_root, event->y_root, event->time, true};
        return FALSE;
    }

    static gboolean button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
        auto* self = static_cast<MainWindow*>(data);
        if (event->button == self->m_press.button) self->m_press.held = false;
        return FALSE;
    }
};

MainWindow::~MainWindow() {
    m_signals.clear();
    if (m_window) gtk_widget_destroy(m_window.get());
}

GtkWindow* MainWindow::gtk_window() const noexcept { return m_window ? GTK_WINDOW(m_window.get()) : nullptr; }

void MainWindow::create(const app::WindowConfig& cfg, const std::optional<app::Icon>& icon, GtkWidget* content) {
    m_window = GObjectPtr<GtkWidget>::ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* window = GTK_WINDOW(m_window.get());
    gtk_window_set_title(window, cfg.title.c_str());
    gtk_widget_set_name(m_window.get(), kWindowName);
    gtk_window_set_default_size(window, cfg.width, cfg.height);
    // The smallest size is the page's, as the default size is: asked of the content, GTK adds
    // the frame it draws around it (without a compositor a solid border inside the X window)
    // to the window's minimum. A minimum in the geometry hints would count that border in, and
    // leave the page that much smaller.
    gtk_widget_set_size_request(content, cfg.min_width, cfg.min_height);
    gtk_window_set_resizable(window, cfg.resizable);
    if (cfg.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    // No native title bar: an empty title bar widget turns on GTK's client-side frame, which
    // keeps the resize edges and the shadow while the page draws its own title bar.
    if (!cfg.decorations) {
        // The widget itself is never shown, so the bar takes no room at all.
        GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_no_show_all(bar, TRUE);
        gtk_window_set_titlebar(window, bar);
    }
    if (icon) {
        GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
        GdkPixbuf* pixbuf =
            gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon->width, icon->height, icon->width * 4);
        gtk_window_set_icon(window, pixbuf);
        g_object_unref(pixbuf);
        g_bytes_unref(bytes);
    }
    gtk_container_add(GTK_CONTAINER(window), content);
    m_signals.emplace_back(window, "delete-event", G_CALLBACK(&Callbacks::delete_event), this);
    m_signals.emplace_back(window, "configure-event", G_CALLBACK(&Callbacks::configure_event), this);
    m_signals.emplace_back(window, "window-state-event", G_CALLBACK(&Callbacks::window_state_event), this);
    gtk_widget_add_events(content, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    m_signals.emplace_back(content, "button-press-event", G_CALLBACK(&Callbacks::button_press), this);
    m_signals.emplace_back(content, "button-release-event", G_CALLBACK(&Callbacks::button_release), this);
    if (cfg.visible) gtk_widget_show_all(m_window.get());
    if (cfg.focus) gtk_window_present(window);
}

void MainWindow::set_frame_theme(bool dark) {
    if (!m_window) return;
    if (!m_frame_css) {
        m_frame_css = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
        gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(m_window.get()),
                                                  GTK_STYLE_PROVIDER(m_frame_css.get()),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    const std::string css = frame_css(dark);
    gtk_css_provider_load_from_data(m_frame_css.get(), css.c_str(), static_cast<gssize>(css.size()), nullptr);
}

void MainWindow::deiconify() {
    if (m_window) gtk_window_deiconify(gtk_window());
}

void MainWindow::hide_or_minimize() {
    if (!m_window) return;
    // Without a system tray that took the icon (no XEmbed tray on this desktop), a hidden window
    // could never be shown again and the program never be quit; it is minimised instead.
    if (m_events.can_hide && m_events.can_hide()) gtk_widget_hide(m_window.get());
    else gtk_window_iconify(gtk_window());
}

void MainWindow::present() {
    if (m_window) gtk_window_present(gtk_window());
}

void MainWindow::minimize(const std::string&) {
    if (m_window) gtk_window_iconify(gtk_window());
}
void MainWindow::maximize(const std::string&) {
    if (m_window) gtk_window_maximize(gtk_window());
}
void MainWindow::toggle_maximize(const std::string& label) {
    if (!m_window) return;
    if (is_maximized(label)) gtk_window_unmaximize(gtk_window());
    else gtk_window_maximize(gtk_window());
}
bool MainWindow::is_maximized(const std::string&) { return m_window && gtk_window_is_maximized(gtk_window()); }
bool MainWindow::is_minimized(const std::string&) { return m_iconified; }
bool MainWindow::is_visible(const std::string&) { return m_window && gtk_widget_get_visible(m_window.get()); }
bool MainWindow::is_focused(const std::string&) { return m_window && gtk_window_is_active(gtk_window()); }

void MainWindow::start_dragging(const std::string&) {
    // Only while the press that the page answers is still held: a drag begun after the release
    // would follow the pointer with no button down.
    if (!m_window || !m_press.held) return;
    gtk_window_begin_move_drag(gtk_window(), static_cast<gint>(m_press.button), static_cast<gint>(m_press.x_root),
                               static_cast<gint>(m_press.y_root), m_press.time);
    m_press.held = false;
}

void MainWindow::request_close(const std::string&) {
    // The same path as the system's close command: the window-event handler hides it.
    if (m_events.close_requested) m_events.close_requested();
}

void MainWindow::hide(const std::string&) { hide_or_minimize(); }
void MainWindow::show(const std::string&) {
    if (m_window) gtk_widget_show(m_window.get());
}
void MainWindow::set_always_on_top(const std::string&, bool on_top) {
    if (m_window) gtk_window_set_keep_above(gtk_window(), on_top);
}

platform::WindowBackend::Size MainWindow::inner_size(const std::string&) {
    if (!m_window) return {};
    int w = 0, h = 0;
    gtk_window_get_size(gtk_window(), &w, &h);
    const int scale = gtk_widget_get_scale_factor(m_window.get());
    return {w * scale, h * scale};
}

double MainWindow::scale_factor(const std::string&) {
    return m_window ? gtk_widget_get_scale_factor(m_window.get()) : 1.0;
}

}  // namespace quillora::hosts
