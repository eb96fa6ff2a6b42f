#pragma once
// The browser host: the whole application served on loopback HTTP, so that a real browser can
// drive it. It binds 127.0.0.1 only and answers only requests that carry the run's invoke key
// and name this host (Host, and Origin where a browser sends one).
//
//   GET  /, /index.html, /assets/...  the embedded files, HTML with the bridge settings inline
//   POST /ipc                         {"cmd": NAME, "args": {...}} with header Quillora-Invoke-Key
//   GET  /events?key=KEY              back-end events as server-sent events, in order
//   GET  /asset?key=KEY&path=PATH     a local file, with byte ranges
//   /__test/...                       stand-ins for the tray, the window, dialogs, notifications,
//                                     shortcuts and the opener (--test-hooks only):
//     GET  /__test/plugins              {"calls": [...], "shortcuts": [...], "answers": N}
//     POST /__test/plugins/reset        forgets the calls and the queued answers
//     POST /__test/dialog/answers       a JSON value or list of values: the next dialog answers
//     POST /__test/shortcut/press?shortcut=S   presses a registered global shortcut

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "app/application.hpp"
#include "hosts/browser/scripted_backends.hpp"
#include "platform/main_loop.hpp"
#include "platform/plugins/backends.hpp"

namespace httplib {
class Server;
}

namespace quillora::hosts {

struct BrowserHostOptions {
    int port = 0;
    bool test_hooks = false;
};

class BrowserHost final : public app::Host,
                          public commands::EventSink,
                          public platform::WindowBackend,
                          public platform::ProcessBackend {
public:
    BrowserHost(app::Application& app, platform::MainLoop& loop, BrowserHostOptions options);
    ~BrowserHost() override;

    /// Binds the port; returns the bound port. Throws std::runtime_error when it cannot.
    int bind();
    /// Serves on a thread of its own until stop().
    void start();
    void stop();

    // app::Host
    void build_tray(const app::TrayConfig& config) override;
    bool has_main_window() override { return true; }
    void unminimize_main_window() override { m_minimized = false; }
    void show_main_window() override { m_visible = true; }
    void focus_main_window() override { m_focused = true; }
    void hide_window(const std::string& label) override;
    void request_exit(int code) override { m_loop.quit(code); }

    // commands::EventSink
    void emit(std::string_view event, const json::Ordered& payload) override;

    // platform::WindowBackend: the page's window is a set of flags here.
    void minimize(const std::string&) override { m_minimized = true, m_focused = false; }
    void maximize(const std::string&) override { m_maximized = true; }
    void toggle_maximize(const std::string&) override { m_maximized = !m_maximized; }
    bool is_maximized(const std::string&) override { return m_maximized; }
    bool is_minimized(const std::string&) override { return m_minimized; }
    bool is_visible(const std::string&) override { return m_visible; }
    bool is_focused(const std::string&) override { return m_focused; }
    void start_dragging(const std::string&) override {}
    void request_close(const std::string& label) override { app::on_window_event(*this, label, app::WindowEvent::CloseRequested); }
    void hide(const std::string& label) override { hide_window(label); }
    void show(const std::string&) override { m_visible = true; }
    void set_always_on_top(const std::string&, bool) override {}
    Size inner_size(const std::string&) override { return {1330, 830}; }
    double scale_factor(const std::string&) override { return 1.0; }

    // platform::ProcessBackend: restarting is not possible here, so it ends the loop as well.
    void exit(int code) override { m_loop.quit(code); }
    void restart() override { m_loop.quit(0); }

    /// The backends the plugins of this host use.
    [[nodiscard]] platform::Backends backends() {
        return {*this, m_scripted, m_scripted, m_scripted, m_scripted, *this};
    }

private:
    struct Subscriber {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::string> queue;
        bool closed = false;
    };

    void routes();
    [[nodiscard]] bool own_host(const std::string& host_header) const;

    app::Application& m_app;
    platform::MainLoop& m_loop;
    BrowserHostOptions m_options;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    std::mutex m_subscribers_mutex;
    std::list<std::shared_ptr<Subscriber>> m_subscribers;

    std::atomic<bool> m_visible{true}, m_minimized{false}, m_focused{true}, m_maximized{false};
    ScriptedBackends m_scripted;
    std::mutex m_tray_mutex;
    std::optional<app::TrayConfig> m_tray;
};

}  // namespace quillora::hosts
