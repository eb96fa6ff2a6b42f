#include "hosts/browser/browser_host.hpp"

#include <cstdio>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include "platform/bridge_script.hpp"
#include "platform/byte_range.hpp"
#include "platform/embedded_files.hpp"

namespace quillora::hosts {

using commands::Reply;

namespace {

constexpr const char* kKeyHeader = "Quillora-Invoke-Key";

void answer(httplib::Response& res, const Reply& reply) {
    switch (reply.kind) {
    case Reply::Kind::Ok: res.status = 200; res.set_content(reply.body, "application/json"); return;
    case Reply::Kind::Error: res.status = 400; res.set_content(reply.body, "application/json"); return;
    case Reply::Kind::Refused: res.status = 400; break;
    case Reply::Kind::NotFound: res.status = 404; break;
    case Reply::Kind::Forbidden: res.status = 403; break;
    }
    res.set_content(reply.body, "text/plain; charset=utf-8");
}

}  // namespace

BrowserHost::BrowserHost(app::Application& app, platform::MainLoop& loop, BrowserHostOptions options)
    : m_app(app), m_loop(loop), m_options(options), m_server(std::make_unique<httplib::Server>()) {
    // The library's default socket options add SO_REUSEPORT. With it, the free port the kernel
    // picks for port 0 can be one that another process of the same user already listens on, and
    // the connections are then split between the two programs (a page talking to a host that
    // does not know its key). SO_REUSEADDR alone still allows a quick restart on a fixed port.
    m_server->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    routes();
}

BrowserHost::~BrowserHost() { stop(); }

bool BrowserHost::own_host(const std::string& host_header) const {
    const std::string port = std::to_string(m_port);
    return host_header == "127.0.0.1:" + port || host_header == "localhost:" + port;
}

int BrowserHost::bind() {
    m_port = m_options.port == 0 ? m_server->bind_to_any_port("127.0.0.1")
                                 : (m_server->bind_to_port("127.0.0.1", m_options.port) ? m_options.port : -1);
    if (m_port <= 0) throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(m_options.port));
    return m_port;
}

void BrowserHost::start() {
    // The socket is bound and listening already, so connections made from now on wait in its backlog.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

void BrowserHost::stop() {
    {
        std::lock_guard guard(m_subscribers_mutex);
        for (auto& s : m_subscribers) {
            std::lock_guard g(s->mutex);
            s->closed = true;
            s->wake.notify_all();
        }
    }
    if (m_server) m_server->stop();
    if (m_thread.joinable()) m_thread.join();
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
    std::lock_guard guard(m_subscribers_mutex);
    for (auto& s : m_subscribers) {
        std::lock_guard g(s->mutex);
        s->queue.push_back(frame);
        s->wake.notify_one();
    }
}

void BrowserHost::routes() {
    auto& server = *m_server;

    // Every request must name this host, which shuts out pages that reach the port through
    // another name (DNS rebinding).
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!own_host(req.get_header_value("Host"))) {
            res.status = 403;
            res.set_content("unknown host", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Post("/ipc", [this](const httplib::Request& req, httplib::Response& res) {
        platform::IpcRequest ipc;
        ipc.window = "main";
        ipc.key = req.get_header_value(kKeyHeader);
        const std::string origin = req.get_header_value("Origin");
        ipc.own_origin = origin.empty() || origin == "http://127.0.0.1:" + std::to_string(m_port) ||
                         origin == "http://localhost:" + std::to_string(m_port);
        try {
            json::Node body = json::parse(req.body);
            const json::Node* cmd = body.is_object() ? body.find("cmd") : nullptr;
            if (!cmd || cmd->kind != json::Node::Kind::String) throw json::Error("the body needs a text \"cmd\"");
            ipc.command = cmd->text;
            if (const json::Node* args = body.find("args"); args && !args->is_null()) ipc.args = *args;
            else ipc.args.kind = json::Node::Kind::Object;
        } catch (const json::Error& e) {
            if (!ipc.own_origin || !m_app.key().matches(ipc.key)) {
                answer(res, {Reply::Kind::Forbidden, "invalid invoke key or origin"});
                return;
            }
            answer(res, Reply::refused(std::string("invalid request body: ") + e.what()));
            return;
        }
        auto promise = std::make_shared<std::promise<Reply>>();
        auto answered = std::make_shared<std::atomic<bool>>(false);
        commands::Resolver resolver = [promise, answered](Reply reply) {
            if (!answered->exchange(true)) promise->set_value(std::move(reply));
        };
        auto future = promise->get_future();
        m_loop.post([this, ipc = std::move(ipc), resolver]() mutable { m_app.router().handle(std::move(ipc), resolver); });
        answer(res, future.get());
    });

    server.Get("/events", [this](const httplib::Request& req, httplib::Response& res) {
        if (!m_app.key().matches(req.get_param_value("key"))) {
            answer(res, {Reply::Kind::Forbidden, "invalid invoke key"});
            return;
        }
        auto sub = std::make_shared<Subscriber>();
        {
            std::lock_guard guard(m_subscribers_mutex);
            m_subscribers.push_back(sub);
        }
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [sub](std::size_t, httplib::DataSink& sink) {
                std::unique_lock guard(sub->mutex);
                sub->wake.wait_for(guard, std::chrono::seconds(1), [&] { return sub->closed || !sub->queue.empty(); });
                if (sub->closed) return false;
                if (sub->queue.empty()) {
                    // A comment line keeps the stream alive and shows when the page has gone.
                    return sink.is_writable() && sink.write(": keep-alive\n\n", 14);
                }
                while (!sub->queue.empty()) {
                    const std::string frame = std::move(sub->queue.front());
                    sub->queue.pop_front();
                    if (!sink.write(frame.data(), frame.size())) return false;
                }
                return true;
            },
            [this, sub](bool) {
                std::lock_guard guard(m_subscribers_mutex);
                m_subscribers.remove(sub);
            });
        // The first frame tells the page that the stream is open.
        std::lock_guard g(sub->mutex);
        sub->queue.push_back(": open\n\n");
    });

    server.Get("/asset", [this](const httplib::Request& req, httplib::Response& res) {
        if (!m_app.key().matches(req.get_param_value("key"))) {
            answer(res, {Reply::Kind::Forbidden, "invalid invoke key"});
            return;
        }
        const std::string path = req.get_param_value("path");
        struct stat st {};
        if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            res.status = 404;
            res.set_content("file not found", "text/plain");
            return;
        }
        const auto size = static_cast<std::uint64_t>(st.st_size);
        const std::optional<std::string_view> range =
            req.has_header("Range") ? std::optional<std::string_view>(req.get_header_value("Range")) : std::nullopt;
        const platform::RangeDecision decision = platform::decide_range(range, size);
        // This route answers ranges itself; the server library would apply them a second time.
        const_cast<httplib::Request&>(req).ranges.clear();
        const std::string type = platform::content_type_for(path);
        res.set_header("Accept-Ranges", "bytes");
        if (decision.status == platform::RangeDecision::Status::Unsatisfiable) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        std::uint64_t first = 0, length = size;
        if (decision.status == platform::RangeDecision::Status::Partial) {
            first = decision.range.first;
            length = decision.range.last - decision.range.first + 1;
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(decision.range.first) + "-" +
                                                std::to_string(decision.range.last) + "/" + std::to_string(size));
        }
        // Streamed from disk in pieces: a whole song is never held in memory.
        auto fd = std::make_shared<int>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (*fd < 0) {
            res.status = 403;
            res.set_content("cannot open file", "text/plain");
            return;
        }
        res.set_content_provider(
            static_cast<std::size_t>(length), type,
            [fd, first](std::size_t offset, std::size_t want, httplib::DataSink& sink) {
                char buffer[65536];
                const std::size_t n = std::min(want, sizeof buffer);
                const ssize_t got = ::pread(*fd, buffer, n, static_cast<off_t>(first + offset));
                if (got <= 0) return false;
                return sink.write(buffer, static_cast<std::size_t>(got));
            },
            [fd](bool) { ::close(*fd); });
    });

    if (m_options.test_hooks) {
        server.Get("/__test/window", [this](const httplib::Request&, httplib::Response& res) {
            json::Ordered state = json::Ordered::object();
            state["visible"] = m_visible.load();
            state["minimized"] = m_minimized.load();
            state["focused"] = m_focused.load();
            state["maximized"] = m_maximized.load();
            {
                std::lock_guard guard(m_tray_mutex);
                state["tray"] = m_tray ? json::Ordered(m_tray->tooltip) : json::Ordered(nullptr);
            }
            res.set_content(json::dump(state), "application/json");
        });
        auto on_main = [this](std::function<void()> task) {
            std::promise<void> done;
            auto f = done.get_future();
            m_loop.post([&] {
                task();
                done.set_value();
            });
            f.get();
        };
        server.Post("/__test/window/close", [this, on_main](const httplib::Request&, httplib::Response& res) {
            on_main([this] { app::on_window_event(*this, "main", app::WindowEvent::CloseRequested); });
            res.set_content("null", "application/json");
        });
        server.Post("/__test/window/minimize", [this](const httplib::Request&, httplib::Response& res) {
            m_minimized = true;
            m_focused = false;
            res.set_content("null", "application/json");
        });
        server.Post("/__test/tray/click", [this, on_main](const httplib::Request& req, httplib::Response& res) {
            app::TrayEvent event{app::TrayEvent::Type::Click};
            const std::string button = req.get_param_value("button");
            event.button = button == "right" ? app::TrayEvent::Button::Right : app::TrayEvent::Button::Left;
            on_main([this, event] { app::on_tray_icon_event(*this, event); });
            res.set_content("null", "application/json");
        });
        server.Get("/__test/plugins", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(json::dump(m_scripted.snapshot()), "application/json");
        });
        server.Post("/__test/plugins/reset", [this](const httplib::Request&, httplib::Response& res) {
            m_scripted.reset();
            res.set_content("null", "application/json");
        });
        server.Post("/__test/dialog/answers", [this](const httplib::Request& req, httplib::Response& res) {
            try {
                m_scripted.queue_answers(json::Ordered::parse(req.body));
            } catch (const std::exception& e) {
                res.status = 400;
                res.set_content(e.what(), "text/plain");
                return;
            }
            res.set_content("null", "application/json");
        });
        server.Post("/__test/shortcut/press", [this, on_main](const httplib::Request& req, httplib::Response& res) {
            auto press = m_scripted.shortcut(req.get_param_value("shortcut"));
            if (!press) {
                res.status = 404;
                res.set_content("shortcut not registered", "text/plain");
                return;
            }
            on_main([press] { press("Pressed"); });
            res.set_content("null", "application/json");
        });
        server.Post("/__test/tray/menu", [this, on_main](const httplib::Request& req, httplib::Response& res) {
            const std::string id = req.get_param_value("id");
            on_main([this, id] { app::on_tray_menu_event(*this, id); });
            res.set_content("null", "application/json");
        });
    }

    server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        std::optional<platform::Asset> asset;
        try {
            asset = platform::lookup_asset(m_app.manifest().files, req.path);
        } catch (const std::exception& e) {
            res.status = 500;
            res.set_content(e.what(), "text/plain");
            return;
        }
        if (!asset) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        if (asset->content_type == "text/html")
            asset->body = platform::inject_into_html(std::move(asset->body), platform::bridge_settings_script("browser", m_app.key().text(), "main", m_options.test_hooks, app::service_base_for_page(m_app)));
        res.set_header("Cache-Control", "no-store");
        res.set_content(asset->body, asset->content_type);
    });
}

}  // namespace quillora::hosts
