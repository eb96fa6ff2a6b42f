#pragma once
// The browser host: the whole application served on loopback HTTP, so that a real browser can
// drive it. It binds 127.0.0.1 only and answers only requests that carry the run's invoke key
// and name this host (Host, and Origin where a browser sends one).
//
//   GET  /, /index.html, /assets/...  the embedded files, HTML with the bridge settings inline
//   POST /ipc                         {"cmd": NAME, "args": {...}} with header Quillora-Invoke-Key
//   GET  /events?key=KEY              back-end events as server-sent events, in order
//   GET  /asset?key=KEY&path=PATH     a local file, with byte ranges
//   /__test/...                       stand-ins for the tray and the window (--test-hooks only)

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "app/application.hpp"
#include "platform/main_loop.hpp"

namespace httplib {
class Server;
}

namespace quillora::hosts {

struct BrowserHostOptions {
    int port = 0;
    bool test_hooks = false;
};

class BrowserHost final : public app::Host, public commands::EventSink {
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

    std::atomic<bool> m_visible{true}, m_minimized{false}, m_focused{true};
    std::mutex m_tray_mutex;
    std::optional<app::TrayConfig> m_tray;
};

}  // namespace quillora::hosts
