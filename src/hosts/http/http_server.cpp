#include "hosts/http/http_server.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <mutex>
#include <unordered_set>
#include <unistd.h>

#include <asio.hpp>

namespace quillora::hosts::http {

namespace {

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads "METHOD SP target SP HTTP/1.x" and the header lines. False for anything malformed.
bool parse_head(std::string_view head, Request& out) {
    auto line_end = head.find("\r\n");
    if (line_end == std::string_view::npos) return false;
    const std::string_view line = head.substr(0, line_end);
    const auto sp1 = line.find(' ');
    const auto sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return false;
    out.method = std::string(line.substr(0, sp1));
    out.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    const std::string_view version = line.substr(sp2 + 1);
    if (out.method.empty() || out.target.empty() || out.target.find(' ') != std::string::npos) return false;
    if (version == "HTTP/1.1") out.keep_alive = true;
    else if (version == "HTTP/1.0") out.keep_alive = false;
    else return false;

    std::size_t at = line_end + 2;
    while (at < head.size()) {
        const auto end = head.find("\r\n", at);
        if (end == std::string_view::npos || end == at) break;
        const std::string_view field = head.substr(at, end - at);
        at = end + 2;
        const auto colon = field.find(':');
        if (colon == std::string_view::npos || colon == 0) return false;
        const std::string_view name = field.substr(0, colon);
        if (name.find_first_of(" \t") != std::string_view::npos) return false;
        out.headers.emplace_back(std::string(name), std::string(trim_blanks(field.substr(colon + 1))));
    }
    if (const std::string* connection = out.header("Connection")) {
        if (iequals(*connection, "close")) out.keep_alive = false;
        else if (iequals(*connection, "keep-alive")) out.keep_alive = true;
    }
    const auto q = out.target.find('?');
    const std::string_view raw_path = std::string_view(out.target).substr(0, q);
    out.raw_query = q == std::string::npos ? std::string() : out.target.substr(q + 1);
    if (const auto hash = out.raw_query.find('#'); hash != std::string::npos) out.raw_query.erase(hash);
    out.path = percent_decode(raw_path, false);
    return true;
}

}  // namespace

std::string percent_decode(std::string_view text, bool plus_as_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += plus_as_space && c == '+' ? ' ' : c;
    }
    return out;
}

std::string_view reason_phrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 206: return "Partial Content";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Unknown";
    }
}

const std::string* Request::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return &v;
    return nullptr;
}

std::optional<std::string> Request::query(std::string_view key) const {
    std::string_view rest = raw_query;
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const auto eq = pair.find('=');
        if (percent_decode(pair.substr(0, eq), true) != key) continue;
        return eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), true);
    }
    return std::nullopt;
}

std::optional<std::string> Request::cookie(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (!iequals(k, "Cookie")) continue;
        std::string_view rest = v;
        while (!rest.empty()) {
            const auto semi = rest.find(';');
            const std::string_view pair = trim_blanks(rest.substr(0, semi));
            rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
            const auto eq = pair.find('=');
            if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
        }
    }
    return std::nullopt;
}

FileBody::~FileBody() {
    if (fd >= 0) ::close(fd);
}

Response Response::text(int status, std::string body, std::string content_type) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::move(content_type));
    return r;
}

// ---- connections ----------------------------------------------------------------------------

namespace {
constexpr std::size_t kPiece = std::size_t{64} * 1024;  // one read of a body, one write of an answer
using Clock = std::chrono::steady_clock;

// What a connection not yet authenticated is doing, as the budget sees it.
enum class Phase : std::uint8_t {
    Head,       ///< waits for a request head: stalled on its client while nothing new has arrived
    Working,    ///< the server reads or answers its request: nothing the client holds up
    Writing,    ///< an answer goes out: stalled on its client while the kernel's buffer is full
    Lingering,  ///< after its last answer, until the client closes
    Dropping,   ///< chosen to be dropped
};
}  // namespace

struct ServerShared {
    ServerLimits limits;
    Server::Gate gate;
    Server::Handler handler;
    std::mutex mutex;  // guards everything below but streams, and each connection's budget state
    bool stopped = false;
    std::unordered_set<std::shared_ptr<Connection>> connections;
    std::unordered_set<Connection*> unauthenticated;
    std::atomic<std::size_t> streams{0};
    std::unique_ptr<asio::steady_timer> budget_timer;  // on a strand of its own
    bool budget_timer_armed = false;

    /// With the mutex held: while more connections not yet authenticated are open, or more
    /// answers to them are being written, than their budgets allow, drops the ones that have
    /// stalled longest on their clients (and long enough). What cannot be dropped yet is looked
    /// at again a little later.
    void keep_budget_locked();
    /// With the mutex held, at the limit of all connections: drops the connection not yet
    /// authenticated that has stalled longest on its client, however briefly. False when none has.
    bool drop_longest_stalled_locked();
    void check_budget() {
        std::lock_guard guard(mutex);
        budget_timer_armed = false;
        keep_budget_locked();
    }
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(asio::ip::tcp::socket socket, std::shared_ptr<ServerShared> shared)
        : m_socket(std::move(socket)),
          m_timer(m_socket.get_executor()),
          m_heartbeat_timer(m_socket.get_executor()),
          m_pace_timer(m_socket.get_executor()),
          m_buffer(shared->limits.max_head_bytes),
          m_shared(std::move(shared)),
          m_fd(m_socket.native_handle()),
          m_since(Clock::now()) {
        // Until the key is shown, the kernel takes no more than a piece of an answer ahead of what
        // the client has taken: without this a client that reads nothing has megabytes of answers
        // queued for it (as much as the buffer grows to), each time it connects again.
        const int ahead = static_cast<int>(kPiece);
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &ahead, sizeof ahead);
    }

    asio::any_io_executor executor() { return m_socket.get_executor(); }

    void start() { wait_for_request(); }

    void deliver(Response response) {
        if (m_closed || m_writing_response) return;
        m_writing_response = true;
        const bool keep = m_request.keep_alive && !m_close_after;
        auto held = std::make_shared<std::pair<std::string, Response>>();
        held->second = std::move(response);
        const Response& r = held->second;
        held->first = head_text(r, keep ? "keep-alive" : "close", r.file ? r.file->length : r.body_text().size());
        enter(Phase::Writing, true);
        auto self = shared_from_this();
        if (r.file) {
            write(asio::buffer(held->first), [self, held, keep] { self->send_file(held->second.file, 0, keep); });
            return;
        }
        if (m_authenticated) {
            // The head and the body go out together, the body without a copy.
            const std::array<asio::const_buffer, 2> buffers{asio::buffer(held->first), asio::buffer(r.body_text())};
            write(buffers, [self, held, keep] { self->after_response(keep); });
            return;
        }
        send_body(held, 0, keep);
    }

    void begin_stream(const Response& head, std::string heartbeat, const std::shared_ptr<Stream>& stream) {
        if (m_closed || m_writing_response) {
            stream->m_closed = true;
            m_shared->streams.fetch_sub(1);
            return;
        }
        m_writing_response = true;
        m_stream = stream;
        m_heartbeat = std::move(heartbeat);
        m_close_after = true;
        m_queue.push_back(head_text(head, "close", std::nullopt));
        // Any reading that ends (the client closed, or sent something) ends the stream.
        auto self = shared_from_this();
        m_socket.async_read_some(asio::buffer(m_scratch), [self](std::error_code, std::size_t) { self->close(); });
        schedule_heartbeat();
        write_queue();
    }

    void stream_send(std::string data) {
        if (m_closed) return;
        m_queue.push_back(std::move(data));
        write_queue();
    }

    void close() {
        if (m_closed) return;
        m_closed = true;
        auto self = shared_from_this();
        {
            // Out of the budget before the descriptor goes, so that no one looks at it after.
            std::lock_guard guard(m_shared->mutex);
            if (!m_authenticated) m_shared->unauthenticated.erase(this);
            m_shared->connections.erase(self);
        }
        std::error_code ignored;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        m_socket.close(ignored);
        m_timer.cancel();
        m_heartbeat_timer.cancel();
        m_pace_timer.cancel();
        if (m_stream) {
            m_stream->m_closed = true;
            m_stream.reset();
            m_shared->streams.fetch_sub(1);
        }
    }

    // Only from Server::stop, once no thread runs the connection any more.
    void close_stopped() { close(); }

    // ---- the budget's view, all with the shared mutex held ----

    [[nodiscard]] Phase phase_locked() const { return m_phase; }

    /// Since when the connection has been held up by its client alone, or nullopt when it is not:
    /// its client has sent what the server has not read yet, or has room for more of its answer,
    /// or has gone (the connection's own reading or writing then ends it).
    [[nodiscard]] std::optional<Clock::time_point> stalled_since_locked(Clock::time_point now,
                                                                        Clock::duration at_least) const {
        short events = 0;
        switch (m_phase) {
        case Phase::Head:
        case Phase::Lingering: events = POLLIN; break;
        case Phase::Writing: events = POLLOUT; break;
        case Phase::Working:
        case Phase::Dropping: return std::nullopt;
        }
        if (now - m_since < at_least) return std::nullopt;
        pollfd p{m_fd, events, 0};
        if (::poll(&p, 1, 0) != 0) return std::nullopt;
        return m_since;
    }

    /// Drops the connection, unless it has moved on by the time its strand gets to it.
    void drop_locked() {
        m_phase = Phase::Dropping;
        auto self = shared_from_this();
        asio::post(executor(), [self, epoch = m_epoch] {
            {
                std::lock_guard guard(self->m_shared->mutex);
                if (self->m_epoch != epoch) return;
            }
            self->close();
        });
    }

private:
    void arm(std::chrono::milliseconds after) {
        const unsigned generation = ++m_generation;
        m_timer.expires_after(after);
        auto self = shared_from_this();
        m_timer.async_wait([self, generation](std::error_code ec) {
            if (!ec && generation == self->m_generation) self->close();
        });
    }
    void disarm() {
        ++m_generation;
        m_timer.cancel();
    }

    // A connection not yet authenticated tells the budget what it does, and when it last moved on.
    void enter(Phase phase, bool answer_starts = false) {
        if (m_authenticated) return;
        std::lock_guard guard(m_shared->mutex);
        m_phase = phase;
        m_since = Clock::now();
        ++m_epoch;
        if (answer_starts) m_shared->keep_budget_locked();
    }

    void become_authenticated() {
        if (m_authenticated) return;
        m_authenticated = true;
        // The kernel's own measure again, for answers of any size to the page (see the constructor).
        const int system_default = 0;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &system_default, sizeof system_default);
        std::lock_guard guard(m_shared->mutex);
        m_shared->unauthenticated.erase(this);
    }

    char* piece() {
        if (!m_piece) m_piece = std::make_unique<char[]>(kPiece);
        return m_piece.get();
    }

    template <class Buffers, class Then>
    void write(const Buffers& buffers, Then then) {
        arm(m_authenticated ? m_shared->limits.write_timeout : m_shared->limits.unauthenticated_write_timeout);
        auto self = shared_from_this();
        asio::async_write(m_socket, buffers, [self, then = std::move(then)](std::error_code ec, std::size_t) mutable {
            self->disarm();
            if (ec) return self->close();
            then();
        });
    }

    // A connection not yet authenticated is written to a piece at a time, so that an answer its
    // client keeps taking is seen to move on, and one it does not take is seen to stall.
    void send_body(const std::shared_ptr<std::pair<std::string, Response>>& held, std::size_t offset, bool keep) {
        const std::string& body = held->second.body_text();
        const std::size_t n = std::min(kPiece, body.size() - offset);
        auto self = shared_from_this();
        auto next = [self, held, offset, n, keep] {
            if (offset + n >= held->second.body_text().size()) return self->after_response(keep);
            self->enter(Phase::Writing);
            self->send_body(held, offset + n, keep);
        };
        const asio::const_buffer part = asio::buffer(body.data() + offset, n);
        if (offset == 0) write(std::array<asio::const_buffer, 2>{asio::buffer(held->first), part}, std::move(next));
        else write(part, std::move(next));
    }

    static std::string head_text(const Response& response, std::string_view connection,
                                 std::optional<std::uint64_t> length) {
        std::string head =
            "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason_phrase(response.status)) + "\r\n";
        for (const auto& [k, v] : response.headers) head += k + ": " + v + "\r\n";
        if (length) head += "Content-Length: " + std::to_string(*length) + "\r\n";
        head += "Connection: " + std::string(connection) + "\r\n\r\n";
        return head;
    }

    void wait_for_request() {
        if (m_closed) return;
        m_request = Request{};
        m_writing_response = false;
        arm(m_authenticated ? m_shared->limits.idle_timeout : m_shared->limits.head_timeout);
        enter(Phase::Head);
        auto self = shared_from_this();
        asio::async_read_until(m_socket, m_buffer, "\r\n\r\n",
                               [self](std::error_code ec, std::size_t n) { self->on_head(ec, n); });
    }

    void refuse(Response response) {
        m_close_after = true;
        disarm();
        deliver(std::move(response));
    }

    void on_head(std::error_code ec, std::size_t n) {
        if (m_closed) return;
        enter(Phase::Working);
        if (ec == asio::error::not_found) return refuse(Response::text(431, "request head too large"));
        if (ec) return close();
        std::string head(asio::buffers_begin(m_buffer.data()),
                         asio::buffers_begin(m_buffer.data()) + static_cast<std::ptrdiff_t>(n));
        m_buffer.consume(n);
        if (!parse_head(head, m_request)) return refuse(Response::text(400, "malformed request"));
        Admission admission = m_shared->gate(m_request);
        if (admission.refusal) return refuse(std::move(*admission.refusal));
        if (admission.authenticated) become_authenticated();

        // A request that may carry no body is refused as soon as it announces one, so nothing of
        // it is ever read or held.
        const bool no_body = admission.body_limit == 0;
        if (m_request.header("Transfer-Encoding"))
            return refuse(no_body ? Response::text(400, "this request takes no body")
                                  : Response::text(501, "chunked bodies are not read"));
        std::uint64_t length = 0;
        if (const std::string* text = m_request.header("Content-Length")) {
            auto [p, err] = std::from_chars(text->data(), text->data() + text->size(), length);
            if (err != std::errc() || p != text->data() + text->size())
                return refuse(Response::text(400, "invalid Content-Length"));
        }
        if (length > 0 && no_body) return refuse(Response::text(400, "this request takes no body"));
        if (length > admission.body_limit) return refuse(Response::text(413, "request body too large"));

        // What arrived with the head is taken first; the rest in pieces as it comes.
        const std::size_t have = std::min<std::size_t>(m_buffer.size(), static_cast<std::size_t>(length));
        m_request.body.assign(asio::buffers_begin(m_buffer.data()),
                              asio::buffers_begin(m_buffer.data()) + static_cast<std::ptrdiff_t>(have));
        m_buffer.consume(have);
        const std::size_t missing = static_cast<std::size_t>(length) - have;
        if (missing == 0) return dispatch();

        arm(m_shared->limits.body_timeout);
        const std::string* expect = m_request.header("Expect");
        if (expect && iequals(*expect, "100-continue")) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            auto self = shared_from_this();
            asio::async_write(m_socket, asio::buffer(kContinue), [self, missing](std::error_code ec, std::size_t) {
                if (ec) return self->close();
                self->read_body(missing);
            });
            return;
        }
        read_body(missing);
    }

    void read_body(std::size_t missing) {
        if (missing == 0) return dispatch();
        auto self = shared_from_this();
        m_socket.async_read_some(asio::buffer(piece(), std::min(missing, kPiece)),
                                 [self, missing](std::error_code ec, std::size_t n) {
                                     if (self->m_closed) return;
                                     if (ec) return self->close();
                                     self->m_request.body.append(self->m_piece.get(), n);
                                     self->read_body(missing - n);
                                 });
    }

    void dispatch() {
        disarm();
        try {
            m_shared->handler(m_request, Responder(m_shared, shared_from_this()));
        } catch (const std::exception& e) {
            deliver(Response::text(500, e.what()));
        }
    }

    void send_file(const std::shared_ptr<FileBody>& file, std::uint64_t sent, bool keep) {
        if (sent >= file->length) return after_response(keep);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(file->length - sent, kPiece));
        const ssize_t got = ::pread(file->fd, piece(), want, static_cast<off_t>(file->offset + sent));
        if (got <= 0) return close();  // the file shrank: the promised length cannot be kept
        auto self = shared_from_this();
        write(asio::buffer(m_piece.get(), static_cast<std::size_t>(got)), [self, file, sent, got, keep] {
            const std::uint64_t next = sent + static_cast<std::uint64_t>(got);
            self->enter(Phase::Writing);
            const auto pause = self->m_shared->limits.file_piece_pause;
            if (pause.count() <= 0 || next >= file->length) return self->send_file(file, next, keep);
            self->m_pace_timer.expires_after(pause);
            self->m_pace_timer.async_wait([self, file, next, keep](std::error_code ec) {
                if (ec || self->m_closed) return;
                self->send_file(file, next, keep);
            });
        });
    }

    void after_response(bool keep) {
        if (!keep) return linger_then_close();
        wait_for_request();
    }

    // A refused request's body may still be on its way: closing at once would reset the
    // connection and could take the answer with it. Send the end of the answer, then read and
    // drop whatever comes until the client closes, for a short while.
    void linger_then_close() {
        std::error_code ignored;
        m_socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        arm(std::chrono::milliseconds(2000));
        enter(Phase::Lingering);
        drain();
    }
    void drain() {
        auto self = shared_from_this();
        m_socket.async_read_some(asio::buffer(m_scratch), [self](std::error_code ec, std::size_t) {
            if (ec || self->m_closed) return self->close();
            self->drain();
        });
    }

    void write_queue() {
        if (m_closed || m_queue_busy || m_queue.empty()) return;
        m_queue_busy = true;
        auto text = std::make_shared<std::string>(std::move(m_queue.front()));
        m_queue.pop_front();
        m_wrote_since_heartbeat = true;
        auto self = shared_from_this();
        write(asio::buffer(*text), [self, text] {
            self->m_queue_busy = false;
            self->write_queue();
        });
    }

    void schedule_heartbeat() {
        m_heartbeat_timer.expires_after(m_shared->limits.heartbeat);
        auto self = shared_from_this();
        m_heartbeat_timer.async_wait([self](std::error_code ec) {
            if (ec || self->m_closed) return;
            if (!self->m_wrote_since_heartbeat) self->stream_send(self->m_heartbeat);
            self->m_wrote_since_heartbeat = false;
            self->schedule_heartbeat();
        });
    }

    asio::ip::tcp::socket m_socket;
    asio::steady_timer m_timer;
    asio::steady_timer m_heartbeat_timer;
    asio::steady_timer m_pace_timer;  ///< between the pieces of a file's body
    asio::streambuf m_buffer;
    std::shared_ptr<ServerShared> m_shared;
    Request m_request;
    unsigned m_generation = 0;
    bool m_closed = false;
    bool m_close_after = false;
    bool m_writing_response = false;
    bool m_authenticated = false;
    const int m_fd;  ///< the socket's, for the budget's look at it (it stays open while listed there)
    // The budget's view (see Phase), under the shared mutex; m_epoch counts each change.
    Phase m_phase = Phase::Head;
    Clock::time_point m_since;
    unsigned m_epoch = 0;
    std::unique_ptr<char[]> m_piece;  // made on first use: connections that only send a head never need it
    std::array<char, 256> m_scratch{};
    // stream state
    std::shared_ptr<Stream> m_stream;
    std::string m_heartbeat;
    std::deque<std::string> m_queue;
    bool m_queue_busy = false;
    bool m_wrote_since_heartbeat = false;
};

bool ServerShared::drop_longest_stalled_locked() {
    const Clock::time_point now = Clock::now();
    Connection* victim = nullptr;
    Clock::time_point oldest{};
    for (Connection* c : unauthenticated) {
        const std::optional<Clock::time_point> since = c->stalled_since_locked(now, Clock::duration::zero());
        if (since && (!victim || *since < oldest)) {
            victim = c;
            oldest = *since;
        }
    }
    if (victim) victim->drop_locked();
    return victim != nullptr;
}

void ServerShared::keep_budget_locked() {
    if (stopped) return;
    const ServerLimits& l = limits;
    const Clock::time_point now = Clock::now();
    std::size_t open = 0;
    std::size_t writing = 0;
    std::vector<std::pair<Clock::time_point, Connection*>> stalled;
    for (Connection* c : unauthenticated) {
        if (c->phase_locked() == Phase::Dropping) continue;
        ++open;
        if (c->phase_locked() == Phase::Writing) ++writing;
    }
    const auto over = [&] {
        return open > l.max_unauthenticated_connections || writing > l.max_unauthenticated_answers;
    };
    if (over()) {
        for (Connection* c : unauthenticated)
            if (auto since = c->stalled_since_locked(now, l.stall_to_drop)) stalled.emplace_back(*since, c);
        std::sort(stalled.begin(), stalled.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // The longest-stalled first: past the connections' budget any of them, past only the
    // answers' budget a writer.
    for (const auto& [since, c] : stalled) {
        if (!over()) break;
        const bool writer = c->phase_locked() == Phase::Writing;
        if (!writer && open <= l.max_unauthenticated_connections) continue;
        --open;
        if (writer) --writing;
        c->drop_locked();
    }
    if (!over() || budget_timer_armed || !budget_timer) return;
    // Those that have not stalled long enough yet may have by then.
    budget_timer_armed = true;
    budget_timer->expires_after(std::max<Clock::duration>(l.stall_to_drop / 4, std::chrono::milliseconds(5)));
    budget_timer->async_wait([this](std::error_code ec) {
        if (!ec) check_budget();
    });
}

// ---- answering ------------------------------------------------------------------------------

namespace {
// Runs `task` on the connection's strand unless the server has stopped.
template <class Task>
void post_to(ServerShared& shared, const std::weak_ptr<Connection>& weak, Task task) {
    std::lock_guard guard(shared.mutex);
    if (shared.stopped) return;
    if (auto connection = weak.lock())
        asio::post(connection->executor(), [connection, task = std::move(task)]() mutable { task(*connection); });
}
}  // namespace

Responder::Responder(std::shared_ptr<ServerShared> shared, const std::shared_ptr<Connection>& connection)
    : m_shared(std::move(shared)), m_connection(connection) {}

Responder::Responder(Responder&& other) noexcept
    : m_shared(std::move(other.m_shared)),
      m_connection(std::move(other.m_connection)),
      m_answered(std::exchange(other.m_answered, true)) {}

Responder::~Responder() {
    if (!m_answered) respond(Response::text(500, "the request was not answered"));
}

void Responder::respond(Response response) {
    if (m_answered) return;
    m_answered = true;
    post_to(*m_shared, m_connection,
            [response = std::move(response)](Connection& c) mutable { c.deliver(std::move(response)); });
}

std::shared_ptr<Stream> Responder::open_stream(Response head, std::string heartbeat) {
    if (m_answered) return nullptr;
    if (m_shared->streams.fetch_add(1) >= m_shared->limits.max_streams) {
        m_shared->streams.fetch_sub(1);
        respond(Response::text(503, "too many open event streams"));
        return nullptr;
    }
    m_answered = true;
    auto stream = std::make_shared<Stream>(m_shared, m_connection);
    bool posted = false;
    {
        std::lock_guard guard(m_shared->mutex);
        if (!m_shared->stopped) {
            if (auto c = m_connection.lock()) {
                posted = true;
                asio::post(c->executor(), [c, head = std::move(head), heartbeat = std::move(heartbeat),
                                           stream]() mutable { c->begin_stream(head, heartbeat, stream); });
            }
        }
    }
    if (!posted) {
        stream->m_closed = true;
        m_shared->streams.fetch_sub(1);
    }
    return stream;
}

bool Stream::send(std::string data) {
    if (m_closed) return false;
    bool alive = false;
    {
        std::lock_guard guard(m_shared->mutex);
        if (!m_shared->stopped) {
            if (auto connection = m_connection.lock()) {
                alive = true;
                asio::post(connection->executor(), [connection, data = std::move(data)]() mutable {
                    connection->stream_send(std::move(data));
                });
            }
        }
    }
    if (!alive) m_closed = true;
    return alive && !m_closed;
}

void Stream::close() {
    post_to(*m_shared, m_connection, [](Connection& c) { c.close(); });
}

// ---- the server -----------------------------------------------------------------------------

struct Server::Impl {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io};
    std::shared_ptr<ServerShared> shared = std::make_shared<ServerShared>();
    std::vector<std::thread> threads;
    bool stopped = false;

    void accept() {
        acceptor.async_accept(asio::make_strand(io), [this](std::error_code ec, asio::ip::tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
            if (!ec) {
                std::shared_ptr<Connection> connection;
                {
                    // A new connection is always taken in: at the limit of all connections the
                    // longest-stalled of those not yet authenticated goes (a client that sends
                    // its head at once never is one), and past their own budget the check below
                    // drops those that have stalled long enough.
                    std::lock_guard guard(shared->mutex);
                    if (shared->connections.size() < shared->limits.max_connections ||
                        shared->drop_longest_stalled_locked()) {
                        connection = std::make_shared<Connection>(std::move(socket), shared);
                        shared->connections.insert(connection);
                        shared->unauthenticated.insert(connection.get());
                    }
                    shared->keep_budget_locked();
                }
                // Without room the socket is closed unanswered as it goes out of scope.
                if (connection) asio::post(connection->executor(), [connection] { connection->start(); });
            }
            accept();
        });
    }
};

namespace {

// Large answers (tens of megabytes each) are held only while they are built and written. glibc's
// malloc maps such a block on its own and unmaps it when it is freed, but after the first such
// free it raises the size from which it does so to that block's size (and the heap's trim
// threshold with it), so later answers come from the heap, which keeps them once freed: a host
// that started at 13 MB stayed at 83 MB after a few. A fixed threshold keeps every block of a
// mebibyte or more in a mapping of its own for the whole run, given back when it is freed.
void map_large_blocks_apart() {
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] { ::mallopt(M_MMAP_THRESHOLD, 1 << 20); });
#endif
}

}  // namespace

Server::Server(ServerLimits limits, Gate gate, Handler handler) : m_impl(std::make_unique<Impl>()) {
    map_large_blocks_apart();
    m_impl->shared->limits = limits;
    m_impl->shared->gate = std::move(gate);
    m_impl->shared->handler = std::move(handler);
}

Server::~Server() { stop(); }

int Server::bind(const std::string& address, int port) {
    try {
        const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), static_cast<unsigned short>(port));
        m_impl->acceptor.open(endpoint.protocol());
        m_impl->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
        m_impl->acceptor.bind(endpoint);
        m_impl->acceptor.listen(asio::socket_base::max_listen_connections);
        return m_impl->acceptor.local_endpoint().port();
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot bind " + address + ":" + std::to_string(port) + ": " + e.what());
    }
}

void Server::start() {
    {
        std::lock_guard guard(m_impl->shared->mutex);
        m_impl->shared->budget_timer = std::make_unique<asio::steady_timer>(asio::make_strand(m_impl->io));
    }
    m_impl->accept();
    const unsigned count = std::max(1u, m_impl->shared->limits.threads);
    for (unsigned i = 0; i < count; ++i) m_impl->threads.emplace_back([this] { m_impl->io.run(); });
}

void Server::stop() {
    if (m_impl->stopped) return;
    m_impl->stopped = true;
    {
        std::lock_guard guard(m_impl->shared->mutex);
        m_impl->shared->stopped = true;
    }
    m_impl->io.stop();
    for (auto& t : m_impl->threads) t.join();
    m_impl->threads.clear();
    {
        // The shared part may outlive the io_context (an answer still held), its timer may not.
        std::lock_guard guard(m_impl->shared->mutex);
        m_impl->shared->budget_timer.reset();
    }
    std::error_code ignored;
    m_impl->acceptor.close(ignored);
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard guard(m_impl->shared->mutex);
        open.assign(m_impl->shared->connections.begin(), m_impl->shared->connections.end());
    }
    for (auto& c : open) c->close_stopped();
}

std::size_t Server::open_streams() const { return m_impl->shared->streams.load(); }

std::size_t Server::open_connections() const {
    std::lock_guard guard(m_impl->shared->mutex);
    return m_impl->shared->connections.size();
}

std::size_t Server::unauthenticated_connections() const {
    std::lock_guard guard(m_impl->shared->mutex);
    return m_impl->shared->unauthenticated.size();
}

}  // namespace quillora::hosts::http
