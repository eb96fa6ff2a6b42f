#include "hosts/browser/browser_host.hpp"

#include <variant>

#include "core/text.hpp"
#include "hosts/http/local_file.hpp"
#include "platform/bridge_script.hpp"
#include "platform/embedded_files.hpp"
#include "platform/ipc_message.hpp"

namespace quillora::hosts {

using commands::Reply;
using http::Admission;
using http::Response;

namespace {

constexpr const char* kKeyHeader = "Quillora-Invoke-Key";

Response to_response(Reply reply) {
    const platform::IpcAnswer answer = platform::map_reply(reply);
    const char* type = answer.json ? "application/json" : "text/plain; charset=utf-8";
    // A value's JSON text moves into the response: a large answer is not copied once more.
    if (answer.outcome != platform::IpcAnswer::Outcome::Refused && !reply.body.empty())
        return Response::text(answer.http_status, std::move(reply.body), type);
    return Response::text(answer.http_status, std::string(answer.body()), type);
}

Response json_null() { return Response::text(200, "null", "application/json"); }

// No page of another origin may show the page in a frame (and so trick the user into clicks on it).
Response& forbid_framing(Response& res) {
    return res.header("Content-Security-Policy", "frame-ancestors 'none'").header("X-Frame-Options", "DENY");
}

}  // namespace

void EventStreams::add(std::shared_ptr<http::Stream> stream) {
    std::lock_guard guard(m_mutex);
    // The first frame tells the page that the stream is open; events follow in order.
    if (stream->send(": open\n\n")) m_streams.push_back(std::move(stream));
}

void EventStreams::close_all() {
    std::lock_guard guard(m_mutex);
    for (auto& s : m_streams) s->close();
    m_streams.clear();
}

void EventStreams::emit(std::string_view event, const json::Ordered& payload) {
    json::Ordered message = json::Ordered::object();
    message["event"] = event;
    message["payload"] = payload;
    const std::string frame = "data: " + json::dump(message) + "\n\n";
    std::lock_guard guard(m_mutex);
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        if ((*it)->send(frame)) ++it;
        else it = m_streams.erase(it);
    }
}

BrowserHost::BrowserHost(app::Application& app, os::MainLoop& loop, BrowserHostOptions options, EventStreams& events)
    : m_app(app),
      m_loop(loop),
      m_options(options),
      m_secret(os::random_hex(16)),
      m_session(os::random_hex(32)),
      m_events(events) {
    m_server = std::make_unique<http::Server>(
        m_options.limits, [this](const http::Request& req) { return gate(req); },
        [this](http::Request& req, http::Responder responder) {
            handle(req, std::make_shared<http::Responder>(std::move(responder)));
        });
}

BrowserHost::~BrowserHost() { stop(); }

bool BrowserHost::own_host(const std::string& host_header) const {
    const std::string port = std::to_string(m_port);
    return host_header == "127.0.0.1:" + port || host_header == "localhost:" + port;
}

bool BrowserHost::own_origin(const http::Request& req) const {
    const std::string* origin = req.header("Origin");
    if (!origin) return true;
    const std::string port = std::to_string(m_port);
    return *origin == "http://127.0.0.1:" + port || *origin == "http://localhost:" + port;
}

bool BrowserHost::has_session(const http::Request& req) const {
    const std::optional<std::string> value = req.cookie(cookie_name());
    return value && m_session.matches(*value);
}

std::string BrowserHost::cookie_name() const { return "quillora_session_" + std::to_string(m_port); }

std::string BrowserHost::address() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/?secret=" + m_secret.text();
}

int BrowserHost::bind() {
    m_port = m_server->bind("127.0.0.1", m_options.port);
    return m_port;
}

void BrowserHost::start() { m_server->start(); }

void BrowserHost::stop() {
    m_events.close_all();
    if (m_server) m_server->stop();
}

void BrowserHost::build_tray(const app::TrayConfig& config) {
    std::lock_guard guard(m_tray_mutex);
    m_tray = config;
}

void BrowserHost::hide_window(const std::string&) { m_visible = false; }

// Runs on the request head, before any body is read: a refused request costs nothing more.
Admission BrowserHost::gate(const http::Request& req) const {
    // Every request must name this host, which shuts out pages that reach the port through
    // another name (DNS rebinding).
    const std::string* host = req.header("Host");
    if (!host || !own_host(*host)) return Admission::refuse(Response::text(403, "unknown host"));
    if (req.method == "GET" && req.path == "/" && req.query("secret")) return Admission::accept(false);
    if (!has_session(req))
        return Admission::refuse(Response::text(403, "open the address that the browser host printed"));
    // The cookie reaches other ports as well: what lies behind the page needs the key too. The
    // header's bytes count exactly as sent, since keys may hold "%", "+" and "#".
    const bool test_route = m_options.test_hooks && req.path.rfind("/__test/", 0) == 0;
    if (req.path == "/ipc" || test_route) {
        if (req.path == "/ipc" && req.method != "POST") return Admission::refuse(Response::text(405, "POST only"));
        const std::string* key = req.header(kKeyHeader);
        if (!key || !m_app.key().matches(*key) || !own_origin(req))
            return Admission::refuse(Response::text(403, "invalid invoke key or origin"));
        return Admission::accept(true, req.method == "POST" ? m_options.limits.max_body_bytes : 0);
    }
    if (req.path == "/events" || req.path == "/asset") {
        if (!m_app.key().matches(req.query("key").value_or("")))
            return Admission::refuse(Response::text(403, "invalid invoke key"));
        return Admission::accept(true);
    }
    // The page's own files: they hold nothing the cookie alone may not see.
    return Admission::accept(false);
}

void BrowserHost::handle(http::Request& req, Responder responder) {
    if (m_options.test_hooks && req.path.rfind("/__test/", 0) == 0) {
        if (!handle_test_route(req, responder)) responder->respond(Response::text(404, "not found"));
        return;
    }
    if (req.path == "/ipc") return handle_ipc(req, responder);
    if (req.method != "GET") return responder->respond(Response::text(405, "GET only"));
    if (req.path == "/events") return handle_events(responder);
    if (req.path == "/asset") return responder->respond(http::local_file_response(req));
    if (req.path == "/") {
        if (std::optional<std::string> secret = req.query("secret")) return handle_secret(req, *secret, responder);
    }
    handle_page(req, responder);
}

void BrowserHost::handle_secret(const http::Request& req, const std::string& secret, const Responder& responder) {
    if (m_secret.matches(secret) && !m_secret_used.exchange(true)) {
        // The one answer that carries the key: the page keeps it in its own origin's storage.
        handle_page(req, responder, true);
        return;
    }
    if (!has_session(req)) {
        responder->respond(Response::text(403, "this address has been used; start the browser host again"));
        return;
    }
    Response res = Response::text(303, "");
    res.header("Location", "/").header("Cache-Control", "no-store");
    responder->respond(std::move(res));
}

void BrowserHost::handle_ipc(http::Request& req, const Responder& responder) {
    std::variant<platform::IpcRequest, Reply> read =
        platform::read_ipc_request(req.body, platform::KeyPlace::Elsewhere);
    if (Reply* refused = std::get_if<Reply>(&read)) {
        responder->respond(to_response(*refused));
        return;
    }
    platform::IpcRequest ipc = std::move(std::get<platform::IpcRequest>(read));
    ipc.window = "main";
    ipc.key = *req.header(kKeyHeader);
    ipc.own_origin = own_origin(req);
    // The command runs on the main loop or the worker pool; no server thread waits for it.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    commands::Resolver resolver = [responder, answered](Reply reply) {
        if (!answered->exchange(true)) responder->respond(to_response(std::move(reply)));
    };
    m_loop.post([this, ipc = std::move(ipc), resolver]() mutable { m_app.router().handle(std::move(ipc), resolver); });
}

void BrowserHost::handle_events(const Responder& responder) {
    Response head;
    head.header("Content-Type", "text/event-stream").header("Cache-Control", "no-store");
    // A comment line keeps an idle stream alive and shows when the page has gone.
    std::shared_ptr<http::Stream> stream = responder->open_stream(std::move(head), ": keep-alive\n\n");
    if (!stream) return;  // over the stream budget: answered 503
    m_events.add(std::move(stream));
}

std::shared_ptr<const std::string> BrowserHost::shared_file(const platform::EmbeddedFile& file) {
    std::lock_guard guard(m_files_mutex);
    std::weak_ptr<const std::string>& slot = m_files_in_use[file.path];
    if (auto held = slot.lock()) return held;
    // Decompressed under the lock: requests for the same file at once wait for the one copy.
    auto fresh = std::make_shared<const std::string>(platform::brotli_decompress(file.data, file.size));
    slot = fresh;
    return fresh;
}

void BrowserHost::handle_page(const http::Request& req, const Responder& responder, bool hand_over_key) {
    Response res;
    try {
        const platform::EmbeddedFile* file = platform::find_asset_file(m_app.manifest().files, req.path);
        if (!file) {
            responder->respond(Response::text(404, "not found"));
            return;
        }
        const std::string type = platform::content_type_for(file->path);
        if (type == "text/html") {
            const std::string base = app::service_base_for_page(m_app);
            std::string settings =
                hand_over_key ? platform::bridge_settings_script("browser", m_app.key().text(), "main",
                                                                 m_options.test_hooks, base) +
                                    platform::key_handover_script(m_app.key().text())
                              : platform::stored_key_settings_script("browser", "main", m_options.test_hooks, base);
            res = Response::text(
                200, platform::inject_into_html(platform::brotli_decompress(file->data, file->size), settings), type);
        } else {
            // Whoever holds the cookie may ask for the scripts again and again and read slowly:
            // the answers in flight share one copy of each, decompressed once for all of them.
            res = Response::text(200, "", type);
            res.shared_body = shared_file(*file);
        }
    } catch (const std::exception& e) {
        responder->respond(Response::text(500, e.what()));
        return;
    }
    res.header("Cache-Control", "no-store");
    if (hand_over_key)
        res.header("Set-Cookie", cookie_name() + "=" + m_session.text() + "; Path=/; HttpOnly; SameSite=Strict");
    responder->respond(std::move(forbid_framing(res)));
}

bool BrowserHost::handle_test_route(http::Request& req, Responder& responder) {
    const std::string& path = req.path;
    const bool post = req.method == "POST";
    // Work of the main loop answers from there, so no server thread waits for it.
    auto on_main = [this, &responder](std::function<void()> task) {
        m_loop.post([task = std::move(task), responder] {
            task();
            responder->respond(json_null());
        });
    };
    if (path == "/__test/window" && !post) {
        json::Ordered state = json::Ordered::object();
        state["visible"] = m_visible.load();
        state["minimized"] = m_minimized.load();
        state["focused"] = m_focused.load();
        state["maximized"] = m_maximized.load();
        {
            std::lock_guard guard(m_tray_mutex);
            state["tray"] = m_tray ? json::Ordered(m_tray->tooltip) : json::Ordered(nullptr);
        }
        responder->respond(Response::text(200, json::dump(state), "application/json"));
    } else if (path == "/__test/window/close" && post) {
        on_main([this] { app::on_window_event(*this, "main", app::WindowEvent::CloseRequested); });
    } else if (path == "/__test/window/minimize" && post) {
        m_minimized = true;
        m_focused = false;
        responder->respond(json_null());
    } else if (path == "/__test/tray/click" && post) {
        app::TrayEvent event{app::TrayEvent::Type::Click};
        event.button = req.query("button") == "right" ? app::TrayEvent::Button::Right : app::TrayEvent::Button::Left;
        on_main([this, event] { app::on_tray_icon_event(*this, event); });
    } else if (path == "/__test/tray/menu" && post) {
        on_main([this, id = req.query("id").value_or("")] { app::on_tray_menu_event(*this, id); });
    } else if (path == "/__test/plugins" && !post) {
        responder->respond(Response::text(200, json::dump(m_scripted.snapshot()), "application/json"));
    } else if (path == "/__test/plugins/reset" && post) {
        m_scripted.reset();
        responder->respond(json_null());
    } else if (path == "/__test/dialog/answers" && post) {
        try {
            m_scripted.queue_answers(json::parse(req.body).to_json());
        } catch (const std::exception& e) {
            responder->respond(Response::text(400, text::utf8_lossy(e.what())));
            return true;
        }
        responder->respond(json_null());
    } else if (path == "/__test/shortcut/press" && post) {
        auto press = m_scripted.shortcut(req.query("shortcut").value_or(""));
        if (!press) {
            responder->respond(Response::text(404, "shortcut not registered"));
            return true;
        }
        on_main([press] { press("Pressed"); });
    } else {
        return false;
    }
    return true;
}

}  // namespace quillora::hosts
