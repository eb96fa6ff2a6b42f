#include "hosts/desktop/loopback_server.hpp"

#include <unistd.h>

#include <httplib.h>

#include "platform/file_answer.hpp"

namespace quillora::hosts {

namespace {

constexpr auto kReplyLifetime = std::chrono::minutes(1);

std::string random_name() {
    unsigned char bytes[16];
    platform::system_random_bytes(bytes, sizeof bytes);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

void refuse(httplib::Response& res, int status, const char* text) {
    res.status = status;
    res.set_content(text, "text/plain");
}

}  // namespace

LoopbackServer::LoopbackServer(const platform::InvokeKey& key, std::string origin)
    : m_key(key), m_origin(std::move(origin)), m_server(std::make_unique<httplib::Server>()) {}

LoopbackServer::~LoopbackServer() {
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

bool LoopbackServer::start() {
    install_routes();
    // Slow or idle connections do not hold a worker for long.
    m_server->set_read_timeout(std::chrono::seconds(10));
    m_server->set_write_timeout(std::chrono::seconds(30));
    m_server->set_keep_alive_timeout(5);
    const int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0) return false;
    m_host = "127.0.0.1:" + std::to_string(port);
    m_address = "http://" + m_host;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    return true;
}

std::string LoopbackServer::keep_reply(std::string body) {
    const std::string name = random_name();
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard guard(m_mutex);
    // Answers the page never fetched (it was reloaded meanwhile) do not pile up.
    for (auto it = m_replies.begin(); it != m_replies.end();)
        it = it->second.until < now ? m_replies.erase(it) : std::next(it);
    m_replies[name] = {std::make_shared<const std::string>(std::move(body)), now + kReplyLifetime};
    return "/reply/" + name;
}

std::size_t LoopbackServer::kept_replies() {
    std::lock_guard guard(m_mutex);
    return m_replies.size();
}

std::shared_ptr<const std::string> LoopbackServer::take_reply(const std::string& name) {
    std::lock_guard guard(m_mutex);
    auto it = m_replies.find(name);
    if (it == m_replies.end()) return nullptr;
    auto body = std::move(it->second.body);
    const bool fresh = it->second.until >= std::chrono::steady_clock::now();
    m_replies.erase(it);
    return fresh ? body : nullptr;
}

void LoopbackServer::install_routes() {
    // Every route: our own host name, the run's key, and no origin but the application's page.
    m_server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        const bool own_host = req.get_header_value("Host") == m_host;
        const bool has_origin = req.has_header("Origin");
        const bool own_origin = !has_origin || req.get_header_value("Origin") == m_origin;
        // The page may read the answers (its refusals too); no other origin reads anything.
        if (has_origin && own_origin) {
            res.set_header("Access-Control-Allow-Origin", m_origin);
            res.set_header("Vary", "Origin");
        }
        if (!own_host || !own_origin || !m_key.matches(req.get_param_value("key"))) {
            refuse(res, 403, "invalid invoke key or origin");
            return httplib::Server::HandlerResponse::Handled;
        }
        res.set_header("Cache-Control", "no-store");
        return httplib::Server::HandlerResponse::Unhandled;
    });

    m_server->Get(R"(/reply/([0-9a-f]{32}))", [this](const httplib::Request& req, httplib::Response& res) {
        std::shared_ptr<const std::string> body = take_reply(req.matches[1]);
        if (!body) {
            refuse(res, 404, "no such answer");
            return;
        }
        res.set_content_provider(body->size(), "application/json",
                                 [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     return sink.write(body->data() + offset, std::min<std::size_t>(length, 1 << 20));
                                 });
    });

    m_server->Get("/asset", [](const httplib::Request& req, httplib::Response& res) {
        // The header's text is held here: get_header_value gives a copy, which must outlive the view.
        const std::string range = req.get_header_value("Range");
        platform::FileAnswer answer =
            platform::answer_file(req.get_param_value("path"),
                                  req.has_header("Range") ? std::optional<std::string_view>(range) : std::nullopt);
        // This route answers ranges itself; the server library would apply them a second time.
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers) res.set_header(name, value);
        if (answer.status != 200 && answer.status != 206) {
            if (answer.status != 416) res.set_content(answer.reason, "text/plain");
            return;
        }
        // Streamed from disk in pieces: a whole song is never held in memory.
        auto fd = std::make_shared<platform::FileDescriptor>(std::move(answer.file));
        res.set_content_provider(
            static_cast<std::size_t>(answer.length), answer.content_type,
            [fd, first = answer.first](std::size_t offset, std::size_t want, httplib::DataSink& sink) {
                char buffer[65536];
                const ssize_t got =
                    ::pread(fd->get(), buffer, std::min(want, sizeof buffer), static_cast<off_t>(first + offset));
                if (got <= 0) return false;
                return sink.write(buffer, static_cast<std::size_t>(got));
            });
    });
}

}  // namespace quillora::hosts
