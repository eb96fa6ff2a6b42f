#pragma once
// The desktop host: window "main" with a WebKitGTK web view, the application scheme
// "quillora://" that serves the embedded page, the asset scheme "asset://localhost/<path>" that
// streams local files with byte ranges, the IPC bridge (a script message handler with reply
// named "ipc"), back-end events, the tray icon and the window services of the plugins.
// Everything here runs on the GTK thread; answers and events from other threads are moved onto
// it first.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/application.hpp"
#include "platform/plugins/backends.hpp"

extern "C" {
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkStatusIcon GtkStatusIcon;
typedef struct _WebKitWebView WebKitWebView;
typedef union _GdkEvent GdkEvent;
}

namespace quillora::hosts {

class DesktopHost final : public app::Host,
                          public commands::EventSink,
                          public platform::WindowBackend,
                          public platform::ProcessBackend {
public:
    DesktopHost(app::Application& app, platform::OpenerBackend& opener);
    ~DesktopHost() override;

    /// Creates window "main" with its web view and starts loading the page.
    void create_main_window();
    /// Runs the GTK main loop until an exit is requested; returns the exit code.
    int run();
    /// Once the page has loaded, runs an own command from the page through the bridge and writes
    /// the reply to `file` (the desktop smoke test reads it).
    /// With `asset`, the page also reads that file through the asset scheme, whole and in two
    /// byte ranges, and the answers go into the file as well.
    void set_probe(std::string file, std::string asset) {
        m_probe_file = std::move(file);
        m_probe_asset = std::move(asset);
    }
    [[nodiscard]] void* gtk_window() const noexcept { return m_window; }

    // app::Host
    void build_tray(const app::TrayConfig& config) override;
    bool has_main_window() override { return m_window != nullptr; }
    void unminimize_main_window() override;
    void show_main_window() override;
    void focus_main_window() override;
    void hide_window(const std::string& label) override;
    void request_exit(int code) override;

    // commands::EventSink: from any thread, delivered in order on the GTK thread.
    void emit(std::string_view event, const json::Ordered& payload) override;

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
    void hide(const std::string& label) override { hide_window(label); }
    void show(const std::string& label) override;
    void set_always_on_top(const std::string& label, bool on_top) override;
    Size inner_size(const std::string& label) override;
    double scale_factor(const std::string& label) override;

    // platform::ProcessBackend
    void exit(int code) override { request_exit(code); }
    void restart() override;

    /// Runs `task` on the GTK thread: at once when called there, otherwise queued in order.
    static void on_gtk_thread(std::function<void()> task);

private:
    struct Callbacks;
    friend struct Callbacks;

    void run_probe();

    app::Application& m_app;
    platform::OpenerBackend& m_opener;
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_view = nullptr;
    GtkStatusIcon* m_tray = nullptr;
    GtkWidget* m_tray_menu = nullptr;
    GdkEvent* m_last_press = nullptr;
    bool m_iconified = false;
    int m_width = 0, m_height = 0;
    int m_exit_code = 0;
    bool m_loaded_once = false;
    std::string m_probe_file;
    std::string m_probe_asset;
};

}  // namespace quillora::hosts
