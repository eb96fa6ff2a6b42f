#include "hosts/browser/browser_host.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/text.hpp"
#include "platform/bridge_script.hpp"
#include "platform/byte_range.hpp"
#include "platform/embedded_files.hpp"

namespace quillora::hosts {

using commands::Reply;
using http::Response;

namespace {

constexpr const char* kKeyHeader = "Quillora-Invoke-Key";

std::string random_hex(std::size_t bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::vector<unsigned char> raw(bytes);
    platform::system_random_bytes(raw.data(), raw.size());
    std::string out;
    for (unsigned char b : raw) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

Response to_response(const Reply& reply) {
    // Plain texts may repeat what a request sent; the answer stays valid UTF-8 all the same.
    switch (reply.kind) {
    case Reply::Kind::Ok: return Response::text(200, reply.body, "application/json");
    case Reply::Kind::Error: return Response::text(400, reply.body, "application/json");
    case Reply::Kind::Refused: return Response::text(400, text::utf8_lossy(reply.body));
    case Reply::Kind::NotFound: return Response::text(404, text::utf8_lossy(reply.body));
    case Reply::Kind::Forbidden: return Response::text(403, text::utf8_lossy(reply.body));
    }
    return Response::text(500, "unknown reply");
}

Response json_null() { return Response::text(200, "null", "application/json"); }

}  // namespace

BrowserHost::BrowserHost(app::Application& app, platform::MainLoop& loop, BrowserHostOptions options)
    : m_app(app), m_loop(loop), m_options(options), m_secret(random_hex(16)), m_session(random_hex(32)) {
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
    {
        std::lock_guard guard(m_streams_mutex);
        for (auto& s : m_streams) s->close();
        m_streams.clear();
    }
    if (m_server) m_server->stop();
}

void BrowserHost::build_tray(const app::TrayConfig& config) {
    std::lock_guard guard(m_tray_mutex);
    m_tray = config;
}

void BrowserHost::hide_window(const std::string&) { m_visible = false; }

void BrowserHost::emit(std::string_view event, const json::Ordered& payload) {
    json::Ordered message = json::Ordered::object();
    message["event"] = event;
    message["payload"] = payload;
    const std::string frame = "data: " + json::dump(message) + "\n\n";
    std::lock_guard guard(m_streams_mutex);
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        if ((*it)->send(frame)) ++it;
        else it = m_streams.erase(it);
    }
}

// Runs on the request head, before any body is read: a refused request costs nothing more.
std::optional<Response> BrowserHost::gate(const http::Request& req) const {
    // Every request must name this host, which shuts out pages that reach the port through
    // another name (DNS rebinding).
    const std::string* host = req.header("Host");
    if (!host || !own_host(*host)) return Response::text(403, "unknown host");
    if (m_options.test_hooks && req.path.rfind("/__test/", 0) == 0) return std::nullopt;
    if (req.method == "GET" && req.path == "/" && req.query("secret")) return std::nullopt;
    if (!has_session(req)) return Response::text(403, "open the address that the browser host printed");
    if (req.path == "/ipc") {
        if (req.method != "POST") return Response::text(405, "POST only");
        // The header's bytes exactly as sent: keys may hold "%", "+" and "#".
        const std::string* key = req.header(kKeyHeader);
        if (!key || !m_app.key().matches(*key) || !own_origin(req))
            return Response::text(403, "invalid invoke key or origin");
    } else if (req.path == "/events" || req.path == "/asset") {
        if (!m_app.key().matches(req.query("key").value_or(""))) return Response::text(403, "invalid invoke key");
    }
    return std::nullopt;
}

void BrowserHost::handle(http::Request& req, Responder responder) {
    if (m_options.test_hooks && req.path.rfind("/__test/", 0) == 0) {
        if (!handle_test_route(req, responder)) responder->respond(Response::text(404, "not found"));
        return;
    }
    if (req.path == "/ipc") return handle_ipc(req, responder);
    if (req.method != "GET") return responder->respond(Response::text(405, "GET only"));
    if (req.path == "/events") return handle_events(responder);
    if (req.path == "/asset") return handle_asset(req, responder);
    if (req.path == "/") {
        if (std::optional<std::string> secret = req.query("secret")) return handle_secret(req, *secret, responder);
    }
    handle_page(req, responder);
}

void BrowserHost::handle_secret(const http::Request& req, const std::string& secret, const Responder& responder) {
    const bool fresh = m_secret.matches(secret) && !m_secret_used.exchange(true);
    if (!fresh && !has_session(req)) {
        responder->respond(Response::text(403, "this address has been used; start the browser host again"));
        return;
    }
    Response res = Response::text(303, "");
    res.header("Location", "/").header("Cache-Control", "no-store");
    if (fresh) res.header("Set-Cookie", cookie_name() + "=" + m_session.text() + "; Path=/; HttpOnly; SameSite=Strict");
    responder->respond(std::move(res));
}

void BrowserHost::handle_ipc(http::Request& req, const Responder& responder) {
    platform::IpcRequest ipc;
    ipc.window = "main";
    ipc.key = *req.header(kKeyHeader);
    ipc.own_origin = own_origin(req);
    try {
        json::Node body = json::parse(req.body);
        const json::Node* cmd = body.is_object() ? body.find("cmd") : nullptr;
        if (!cmd || cmd->kind != json::Node::Kind::String) throw json::Error("the body needs a text \"cmd\"");
        ipc.command = cmd->text;
        if (const json::Node* args = body.find("args"); args && !args->is_null()) ipc.args = *args;
        else ipc.args.kind = json::Node::Kind::Object;
    } catch (const json::Error& e) {
        responder->respond(to_response(Reply::refused(std::string("invalid request body: ") + e.what())));
        return;
    }
    // The command runs on the main loop or the worker pool; no server thread waits for it.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    commands::Resolver resolver = [responder, answered](const Reply& reply) {
        if (!answered->exchange(true)) responder->respond(to_response(reply));
    };
    m_loop.post([this, ipc = std::move(ipc), resolver]() mutable { m_app.router().handle(std::move(ipc), resolver); });
}

void BrowserHost::handle_events(const Responder& responder) {
    Response head;
    head.header("Content-Type", "text/event-stream").header("Cache-Control", "no-store");
    // A comment line keeps an idle stream alive and shows when the page has gone.
    std::shared_ptr<http::Stream> stream = responder->open_stream(std::move(head), ": keep-alive\n\n");
    if (!stream) return;  // over the stream budget: answered 503
    std::lock_guard guard(m_streams_mutex);
    // The first frame tells the page that the stream is open; events follow in order.
    if (stream->send(": open\n\n")) m_streams.push_back(std::move(stream));
}

void BrowserHost::handle_asset(const http::Request& req, const Responder& responder) {
    const std::string path = req.query("path").value_or("");
    // A NUL byte would cut the path short in every system call: refuse it.
    if (path.find('\0') != std::string::npos) {
        responder->respond(Response::text(400, "invalid path"));
        return;
    }
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        responder->respond(Response::text(404, "file not found"));
        return;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::string* range_header = req.header("Range");
    const platform::RangeDecision decision =
        platform::decide_range(range_header ? std::optional<std::string_view>(*range_header) : std::nullopt, size);
    if (decision.status == platform::RangeDecision::Status::Unsatisfiable) {
        Response res = Response::text(416, "");
        res.header("Accept-Ranges", "bytes").header("Content-Range", "bytes */" + std::to_string(size));
        responder->respond(std::move(res));
        return;
    }
    // Streamed from disk in pieces: a whole song is never held in memory.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        responder->respond(Response::text(403, "cannot open file"));
        return;
    }
    Response res;
    res.header("Content-Type", platform::content_type_for(path)).header("Accept-Ranges", "bytes");
    std::uint64_t first = 0, length = size;
    if (decision.status == platform::RangeDecision::Status::Partial) {
        first = decision.range.first;
        length = decision.range.last - decision.range.first + 1;
        res.status = 206;
        res.header("Content-Range", "bytes " + std::to_string(decision.range.first) + "-" +
                                        std::to_string(decision.range.last) + "/" + std::to_string(size));
    }
    res.file = std::make_shared<http::FileBody>(fd, first, length);
    responder->respond(std::move(res));
}

void BrowserHost::handle_page(const http::Request& req, const Responder& responder) {
    std::optional<platform::Asset> asset;
    try {
        asset = platform::lookup_asset(m_app.manifest().files, req.path);
    } catch (const std::exception& e) {
        responder->respond(Response::text(500, e.what()));
        return;
    }
    if (!asset) {
        responder->respond(Response::text(404, "not found"));
        return;
    }
    if (asset->content_type == "text/html")
        asset->body = platform::inject_into_html(
            std::move(asset->body),
            platform::bridge_settings_script("browser", m_app.key().text(), "main", m_options.test_hooks,
                                             app::service_base_for_page(m_app)));
    Response res = Response::text(200, std::move(asset->body), asset->content_type);
    res.header("Cache-Control", "no-store");
    responder->respond(std::move(res));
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
