#pragma once
// The browser host: the whole application served on loopback HTTP, so that a real browser can
// drive it. It binds 127.0.0.1 only, and every request must name this host (Host, and Origin
// where a browser sends one).
//
// Other users of the machine can reach a loopback port too, so the page and everything behind
// it need the run's session cookie. The address printed at start carries a one-time secret:
// GET /?secret=S sets the cookie (HttpOnly, SameSite=Strict) and answers with the page, which
// alone is handed the invoke key and keeps it in its origin's local storage. Cookies do not tell
// ports apart, so the browser also sends the cookie to any other loopback port it visits; the
// cookie alone therefore opens only the page's files, which hold no key, and every route behind
// the page (/ipc, /events, /asset and the test routes) requires the key as well. Key, host,
// origin and cookie are checked on the request head, before a body is read. The page's answers
// forbid framing by any other page.
//
//   GET  /?secret=S                   once: the cookie, and the page with the key (later, with the
//                                     cookie: a redirect to "/")
//   GET  /, /index.html, /assets/...  the embedded files, HTML with the bridge settings inline
//   POST /ipc                         {"cmd": NAME, "args": {...}} with header Quillora-Invoke-Key
//   GET  /events?key=KEY              back-end events as server-sent events, in order
//   GET  /asset?key=KEY&path=PATH     a local file, with byte ranges
//   /__test/...                       stand-ins for the tray, the window, dialogs, notifications,
//                                     shortcuts and the opener (--test-hooks only), with the
//                                     cookie and the header Quillora-Invoke-Key as /ipc:
//     GET  /__test/plugins              {"calls": [...], "shortcuts": [...], "answers": N}
//     POST /__test/plugins/reset        forgets the calls and the queued answers
//     POST /__test/dialog/answers       a JSON value or list of values: the next dialog answers
//     POST /__test/shortcut/press?shortcut=S   presses a registered global shortcut

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/application.hpp"
#include "platform/embedded_files.hpp"
#include "hosts/http/http_server.hpp"
#include "hosts/browser/scripted_backends.hpp"
#include "os/main_loop.hpp"
#include "platform/plugins/backends.hpp"

namespace quillora::hosts {

/// The page's event streams (GET /events): each back-end event goes to every open one, in order.
class EventStreams final : public commands::EventSink {
public:
    /// Tells the stream that it is open, then keeps it for the events to come.
    void add(std::shared_ptr<http::Stream> stream);
    void close_all();
    void emit(std::string_view event, const json::Ordered& payload) override;

private:
    std::mutex m_mutex;
    std::list<std::shared_ptr<http::Stream>> m_streams;
};

struct BrowserHostOptions {
    int port = 0;
    bool test_hooks = false;
    http::ServerLimits limits{};
};

class BrowserHost final : public app::Host, public platform::WindowBackend, public platform::ProcessBackend {
public:
    /// `events` is the application's event sink, which this host serves as /events.
    BrowserHost(app::Application& app, os::MainLoop& loop, BrowserHostOptions options, EventStreams& events);
    ~BrowserHost() override;

    /// Binds the port; returns the bound port. Throws std::runtime_error when it cannot.
    int bind();
    /// The address to open, with the one-time secret: http://127.0.0.1:PORT/?secret=S
    [[nodiscard]] std::string address() const;
    /// The name of the session cookie ("quillora_session_PORT": cookies do not tell ports apart).
    [[nodiscard]] std::string cookie_name() const;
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

    // platform::WindowBackend: the page's window is a set of flags here.
    void minimize(const std::string&) override { m_minimized = true, m_focused = false; }
    void maximize(const std::string&) override { m_maximized = true; }
    void toggle_maximize(const std::string&) override { m_maximized = !m_maximized; }
    bool is_maximized(const std::string&) override { return m_maximized; }
    bool is_minimized(const std::string&) override { return m_minimized; }
    bool is_visible(const std::string&) override { return m_visible; }
    bool is_focused(const std::string&) override { return m_focused; }
    void start_dragging(const std::string&) override {}
    void request_close(const std::string& label) override {
        app::on_window_event(*this, label, app::WindowEvent::CloseRequested);
    }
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
    using Responder = std::shared_ptr<http::Responder>;

    [[nodiscard]] http::Admission gate(const http::Request& req) const;
    void handle(http::Request& req, Responder responder);
    void handle_ipc(http::Request& req, const Responder& responder);
    void handle_events(const Responder& responder);
    void handle_asset(const http::Request& req, const Responder& responder);
    /// The embedded file at the request's path; with `hand_over_key` (the answer to the printed
    /// address), an HTML page also receives the key.
    void handle_page(const http::Request& req, const Responder& responder, bool hand_over_key = false);
    void handle_secret(const http::Request& req, const std::string& secret, const Responder& responder);
    /// False when no test route has the path.
    bool handle_test_route(http::Request& req, Responder& responder);
    [[nodiscard]] bool own_host(const std::string& host_header) const;
    [[nodiscard]] bool own_origin(const http::Request& req) const;
    [[nodiscard]] bool has_session(const http::Request& req) const;

    app::Application& m_app;
    os::MainLoop& m_loop;
    BrowserHostOptions m_options;
    std::unique_ptr<http::Server> m_server;
    int m_port = 0;
    os::InvokeKey m_secret;   // printed once, exchanged once for the cookie
    os::InvokeKey m_session;  // the cookie's value
    std::atomic<bool> m_secret_used{false};
    EventStreams& m_events;

    /// The page's file as the answers being sent share it: one decompressed copy for all of them,
    /// made anew once none holds it.
    [[nodiscard]] std::shared_ptr<const std::string> shared_file(const platform::EmbeddedFile& file);
    std::mutex m_files_mutex;
    std::map<std::string_view, std::weak_ptr<const std::string>> m_files_in_use;

    std::atomic<bool> m_visible{true}, m_minimized{false}, m_focused{true}, m_maximized{false};
    ScriptedBackends m_scripted;
    std::mutex m_tray_mutex;
    std::optional<app::TrayConfig> m_tray;
};

}  // namespace quillora::hosts
