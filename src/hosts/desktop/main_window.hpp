#pragma once
// Window "main": a toplevel GTK window without a native title bar (the page draws its own),
// holding the web view. It is the window plugin's backend: minimise, maximise, the move drag
// that the page's title bar starts, and the queries. Its close requests, size changes and
// maximised state go to the callbacks the host gives.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/manifest.hpp"
#include "hosts/desktop/gobject_ptr.hpp"
#include "platform/plugins/backends.hpp"

extern "C" {
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkCssProvider GtkCssProvider;
}

namespace quillora::hosts {

class MainWindow final : public platform::WindowBackend {
public:
    struct Events {
        /// A close request; true when the close is prevented.
        std::function<bool()> close_requested;
        /// The inner size changed (physical pixels).
        std::function<void(int width, int height)> resized;
        /// Maximised or minimised changed.
        std::function<void(bool maximized, bool minimized)> state_changed;
        /// Whether a hidden window can be brought back (a system tray shows the icon).
        std::function<bool()> can_hide;
    };

    explicit MainWindow(Events events) : m_events(std::move(events)) {}
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    /// Creates the window around `content` (the web view), which receives the pointer presses
    /// that a move drag starts from. Shown and focused when the configuration says so.
    void create(const app::WindowConfig& config, const std::optional<app::Icon>& icon, GtkWidget* content);
    [[nodiscard]] bool exists() const noexcept { return static_cast<bool>(m_window); }
    [[nodiscard]] GtkWindow* gtk_window() const noexcept;

    /// Draws the window's own frame (the resize border GTK paints where no compositor gives
    /// the window a shadow) in the page's background colour of that theme.
    void set_frame_theme(bool dark);

    void deiconify();
    /// Hides the window; without a tray that could bring it back, minimises it instead.
    void hide_or_minimize();
    void present();

    // platform::WindowBackend
    void minimize(const std::string& label) override;
    void maximize(const std::string& label) override;
    void toggle_maximize(const std::string& label) override;
    bool is_maximized(const std::string& label) override;
    bool is_minimized(const std::string& label) override;
    bool is_visible(const std::string& label) override;
    bool is_focused(const std::string& label) override;
    void start_dragging(const std::string& label) override;
    void request_close(const std::string& label) override;
    void hide(const std::string& label) override;
    void show(const std::string& label) override;
    void set_always_on_top(const std::string& label, bool on_top) override;
    Size inner_size(const std::string& label) override;
    double scale_factor(const std::string& label) override;

private:
    struct Callbacks;
    struct Press {
        guint button = 0;
        double x_root = 0, y_root = 0;
        guint32 time = 0;
        bool held = false;  ///< not released yet
    };

    Events m_events;
    GObjectPtr<GtkWidget> m_window;
    GObjectPtr<GtkCssProvider> m_frame_css;
    std::vector<SignalConnection> m_signals;  // before the window they hold goes
    Press m_press;
    bool m_maximized = false, m_iconified = false;
    int m_width = 0, m_height = 0;
};

}  // namespace quillora::hosts
