/*
 * Serves the loopback routes. gate checks each request's head; handle answers GET /asset with a
 * local file and GET /reply/NAME with a kept answer. keep_reply stores a body under a random name
 * with a one-minute deadline, and take_reply removes it on its first fetch. Both touch m_replies
 * under m_mutex, because keep_reply runs on whatever thread finished a command while take_reply
 * runs in the server's handler. start must succeed before address() is non-empty.
 */
#include "hosts/desktop/loopback_server.hpp"

#include "hosts/http/local_file.hpp"

namespace quillora::hosts {

using http::Admission;
using http::Response;

namespace {

constexpr auto kReplyLifetime = std::chrono::minutes(1);
constexpr std::string_view kReplyPrefix = "/reply/";

// Only names of exactly 32 lowercase hex digits are looked up; anything else under /reply/ falls
// through to the plain 404.
bool is_reply_name(std::string_view name) {
    return name.size() == 32 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

http::ServerLimits LoopbackServer::default_limits() {
    http::ServerLimits limits;
    limits.file_piece_pause = kFilePiecePause;
    return limits;
}

LoopbackServer::LoopbackServer(const os::InvokeKey& key, std::string origin, http::ServerLimits limits)
    : m_key(key),
      m_origin(std::move(origin)),
      m_server(
          limits, [this](const http::Request& req) { return gate(req); },
          [this](http::Request& req, http::Responder responder) { handle(req, std::move(responder)); }) {}

LoopbackServer::~LoopbackServer() { m_server.stop(); }

bool LoopbackServer::start() {
    int port = 0;
    try {
        // Port 0 lets the system pick a free port. If bind throws, m_address stays empty, so
        // IpcBridge sends every answer back as a message reply.
        port = m_server.bind("127.0.0.1", 0);
    } catch (const std::exception&) {
        return false;
    }
    m_host = "127.0.0.1:" + std::to_string(port);
    m_address = "http://" + m_host;
    m_server.start();
    return true;
}

std::string LoopbackServer::keep_reply(std::string body) {
    const std::string name = os::random_hex(16);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard guard(m_mutex);
    // Answers the page never fetched (it was reloaded meanwhile) do not pile up.
    for (auto it = m_replies.begin(); it != m_replies.end();)
        it = it->second.until < now ? m_replies.erase(it) : std::next(it);
    m_replies[name] = {std::move(body), now + kReplyLifetime};
    return std::string(kReplyPrefix) + name;
}

std::size_t LoopbackServer::kept_replies() {
    std::lock_guard guard(m_mutex);
    return m_replies.size();
}

std::optional<std::string> LoopbackServer::take_reply(const std::string& name) {
    std::lock_guard guard(m_mutex);
    auto it = m_replies.find(name);
    if (it == m_replies.end()) return std::nullopt;
    std::string body = std::move(it->second.body);
    // An expired entry is erased even when its fetch is refused. An answer kept at t and fetched
    // at t+61s gets a 404, and its body is dropped.
    const bool fresh = it->second.until >= std::chrono::steady_clock::now();
    m_replies.erase(it);
    if (!fresh) return std::nullopt;
    return body;
}

void LoopbackServer::share_with_page(const http::Request& req, Response& res) const {
    const std::string* origin = req.header("Origin");
    // The header echoes only the exact application origin. A request without an Origin header gets
    // no sharing header.
    if (origin && *origin == m_origin) res.header("Access-Control-Allow-Origin", m_origin).header("Vary", "Origin");
}

// Every route: our own host name, the run's key, and no origin but the application's page; all
// of it is seen on the head, before anything else is read.
Admission LoopbackServer::gate(const http::Request& req) const {
    const std::string* host = req.header("Host");
    const std::string* origin = req.header("Origin");
    // A missing Origin passes, but any other origin is refused. A missing key is checked as an
    // empty string.
    const bool own_origin = !origin || *origin == m_origin;
    if (!host || *host != m_host || !own_origin || !m_key.matches(req.query("key").value_or(""))) {
        Response refused = Response::text(403, "invalid invoke key or origin");
        share_with_page(req, refused);
        return Admission::refuse(std::move(refused));
    }
    return Admission::accept(true);
}

void LoopbackServer::handle(http::Request& req, http::Responder responder) {
    Response res;
    if (req.method != "GET") {
        res = Response::text(405, "GET only");
    } else if (req.path == "/asset") {
        res = http::local_file_response(req);
    } else if (req.path.rfind(kReplyPrefix, 0) == 0 && is_reply_name(req.path.substr(kReplyPrefix.size()))) {
        // The kept text moves into the answer, which is written without another copy.
        std::optional<std::string> body = take_reply(req.path.substr(kReplyPrefix.size()));
        res = body ? Response::text(200, std::move(*body), "application/json") : Response::text(404, "no such answer");
    } else {
        res = Response::text(404, "not found");
    }
    // Neither a file nor a one-time answer may be served again from a cache.
    res.header("Cache-Control", "no-store");
    share_with_page(req, res);
    responder.respond(std::move(res));
}

}  // namespace quillora::hosts
