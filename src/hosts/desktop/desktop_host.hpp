#pragma once
// The desktop host: window "main" with its WebKitGTK web view, assembled from its parts (the
// window, the tray, the two URI schemes, the IPC bridge and the loopback server). It is the
// application's host (tray, showing and hiding, exit) and the process plugin's backend.
// Everything here runs on the GTK thread; answers and events from other threads are moved onto
// it first.

#include <functional>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "hosts/desktop/gobject_ptr.hpp"
#include "hosts/desktop/input_order.hpp"
#include "hosts/desktop/ipc_bridge.hpp"
#include "hosts/desktop/loopback_server.hpp"
#include "hosts/desktop/main_window.hpp"
#include "hosts/desktop/media_controls.hpp"
#include "hosts/desktop/schemes.hpp"
#include "hosts/desktop/tray.hpp"
#include "platform/plugins/backends.hpp"

extern "C" {
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
}

namespace quillora::hosts {

class DesktopHost final : public app::Host, public platform::ProcessBackend {
public:
    /// `events` is the application's event sink, which this host points at its page.
    DesktopHost(app::Application& app, platform::OpenerBackend& opener, PageEvents& events);
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    /// The window plugin's backend.
    [[nodiscard]] MainWindow& window() noexcept { return m_window; }
    /// Exposes the bridge to page scripts of a test build (the bridge settings' test flag).
    void set_test_hooks(bool on) { m_test_hooks = on; }
    /// Lets WebDriver drive window "main" (a test build's automated run); set before
    /// create_main_window, since the view is made for it.
    void set_automation(bool on) { m_automation = on; }
    /// Called once, when the page has first finished loading (the test probe).
    void on_first_load(std::function<void(WebKitWebView*)> hook) { m_first_load = std::move(hook); }
    /// A script of a test build run at the start of every page, before the page's own scripts
    /// (the start-up benchmark's marks); set before create_main_window.
    void add_start_script(std::string source) { m_start_scripts.push_back(std::move(source)); }
    /// Called before the program starts itself anew (the single instance gives its name up).
    void before_restart(std::function<void()> hook) { m_before_restart = std::move(hook); }
    /// The desktop's media controls (MPRIS), fed by the page.
    [[nodiscard]] MediaControls& media_controls() noexcept { return m_media; }

    /// Creates window "main" with its web view and starts loading the page.
    void create_main_window();
    /// Runs the GTK main loop until an exit is requested; returns the exit code.
    int run();

    // app::Host
    void build_tray(const app::TrayConfig& config) override { m_tray.build(config); }
    bool has_main_window() override { return m_window.exists(); }
    void unminimize_main_window() override { m_window.deiconify(); }
    void show_main_window() override { m_window.show("main"); }
    void focus_main_window() override { m_window.present(); }
    void hide_window(const std::string& label) override;
    void request_exit(int code) override;

    // platform::ProcessBackend
    void exit(int code) override { request_exit(code); }
    void restart() override;

private:
    struct Callbacks;

    /// Further set-up of the view beyond the page's own needs (automation) is attached here,
    /// once the web context and the view exist and before the page loads.
    void attach_extensions(WebKitWebContext* context, WebKitWebView* view);
    [[nodiscard]] std::string settings_script() const;

    app::Application& m_app;
    platform::OpenerBackend& m_opener;
    PageEvents& m_events;
    LoopbackServer m_server;
    bool m_server_running = false;
    AppSchemeSource m_scheme_source;
    IpcBridge m_bridge;
    GObjectPtr<WebKitWebContext> m_context;
    GObjectPtr<WebKitWebView> m_view;
    InputOrder m_input_order;
    MainWindow m_window;
    Tray m_tray;
    MediaControls m_media;
    std::vector<SignalConnection> m_view_signals;  // before the objects they hold go
    std::function<void(WebKitWebView*)> m_first_load;
    std::function<void()> m_before_restart;
    std::vector<std::string> m_start_scripts;
    bool m_loaded_once = false;
    bool m_test_hooks = false;
    bool m_automation = false;
    int m_exit_code = 0;
};

}  // namespace quillora::hosts
