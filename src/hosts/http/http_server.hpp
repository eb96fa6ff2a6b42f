#pragma once
// A small HTTP/1.1 server on Asio, for the loopback routes of both hosts: the browser host's whole
// page and the desktop's local files and large answers.
//
// Everything is asynchronous: a connection holds no thread while it waits for a request, while a
// command runs, or while an event stream is open, so slow commands, open streams and slow
// clients cannot tie up the threads that answer everyone else. The request head is kept as the
// bytes that were sent (nothing is percent-decoded but the path and the query values), and a
// gate sees the head before any body is read, so a refused request costs no more than its head.
//
// Any user of the machine can reach a loopback port, so the server keeps strangers apart: a
// connection counts as authenticated once one of its requests has passed the gate as carrying
// the run's key, and until then it has a small budget of its own (ServerLimits): a short time
// for its head, no body at all, a short time for each piece of its answers, and a limited number
// of such connections, and of their answers being written, at once. Over the budget the ones
// that have stalled longest on their client are dropped first: a connection waiting for a head
// that sends nothing, or one whose answer its client does not take (the kernel's buffer for it
// is full). A connection is always taken in, and one whose client keeps up is never dropped to
// make room, so neither connections that never finish their heads nor answers that are never
// read (the session cookie alone may ask for the page's files) can keep the page from reaching
// the server. The gate says for each request how large a body it may carry; a request that may
// carry none is refused when it announces one, and a body is read in pieces into a buffer that
// grows only with the bytes that arrived.
//
// Limits (header size and time, body time, idle time, connections, streams) come from
// ServerLimits; a connection that passes one is answered where it can be and closed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quillora::hosts::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string target;     ///< the request target as sent
    std::string path;       ///< the target's path, percent-decoded ("%00" included: check for it)
    std::string raw_query;  ///< the text after "?", as sent
    bool keep_alive = true;
    Headers headers;  ///< names and values as sent (values without surrounding blanks)
    std::string body;

    /// The first header of that name (names compare without case), or nullptr.
    [[nodiscard]] const std::string* header(std::string_view name) const;
    /// The first query value of that key, percent-decoded with "+" as a blank; nullopt if absent.
    [[nodiscard]] std::optional<std::string> query(std::string_view key) const;
    /// The value of the named cookie in the Cookie headers, as sent, or nullopt.
    [[nodiscard]] std::optional<std::string> cookie(std::string_view name) const;
};

/// A local file's bytes as a response body, read piece by piece while it is sent.
struct FileBody {
    int fd = -1;  ///< owned: closed when the body is done
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    FileBody(int fd_, std::uint64_t offset_, std::uint64_t length_) : fd(fd_), offset(offset_), length(length_) {}
    ~FileBody();
    FileBody(const FileBody&) = delete;
    FileBody& operator=(const FileBody&) = delete;
};

struct Response {
    int status = 200;
    Headers headers;
    std::string body;
    std::shared_ptr<FileBody> file;  ///< sent instead of body when set
    /// Sent instead of body when set: bytes that several answers hold at once without a copy each.
    std::shared_ptr<const std::string> shared_body;

    [[nodiscard]] const std::string& body_text() const { return shared_body ? *shared_body : body; }

    static Response text(int status, std::string body, std::string content_type = "text/plain; charset=utf-8");
    Response& header(std::string name, std::string value) {
        headers.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

class Connection;
struct ServerShared;

/// A response body that stays open: each send() is written in order until either side closes.
class Stream {
public:
    Stream(std::shared_ptr<ServerShared> shared, std::weak_ptr<Connection> connection)
        : m_shared(std::move(shared)), m_connection(std::move(connection)) {}
    /// Queues the bytes; false once the stream has closed (the client went away or the server stopped).
    bool send(std::string data);
    void close();
    [[nodiscard]] bool closed() const noexcept { return m_closed.load(); }

private:
    friend class Connection;
    friend class Responder;
    std::shared_ptr<ServerShared> m_shared;
    std::weak_ptr<Connection> m_connection;
    std::atomic<bool> m_closed{false};
};

/// Answers one request, from any thread, at any later time. Only the first answer counts; a
/// request whose Responder is dropped unanswered gets 500.
class Responder {
public:
    Responder(std::shared_ptr<ServerShared> shared, const std::shared_ptr<Connection>& connection);
    ~Responder();
    Responder(Responder&& other) noexcept;
    Responder& operator=(Responder&&) noexcept = delete;
    Responder(const Responder&) = delete;

    void respond(Response response);
    /// Sends the head (status and headers, no length) and keeps the connection for a stream.
    /// Nullptr when the server's stream budget is spent: the request then got 503.
    std::shared_ptr<Stream> open_stream(Response head, std::string heartbeat);

private:
    std::shared_ptr<ServerShared> m_shared;
    std::weak_ptr<Connection> m_connection;  // the server's registry keeps the connection
    bool m_answered = false;
};

struct ServerLimits {
    std::size_t max_head_bytes = std::size_t{64} * 1024;
    std::size_t max_body_bytes = std::size_t{64} * 1024 * 1024;  ///< for the gates: the largest body of any route
    /// A connection not yet authenticated: from the start of each wait for a request (at
    /// connection, and after each answer) to the request's last head byte.
    std::chrono::milliseconds head_timeout{3'000};
    /// An authenticated connection: from the end of one answer to the next request's last head byte.
    std::chrono::milliseconds idle_timeout{15'000};
    std::chrono::milliseconds body_timeout{30'000};
    std::chrono::milliseconds write_timeout{30'000};  ///< for each piece written
    /// For each piece written to a connection not yet authenticated.
    std::chrono::milliseconds unauthenticated_write_timeout{3'000};
    std::chrono::milliseconds heartbeat{15'000};  ///< an idle stream sends its heartbeat this often
    /// A pause after each piece (64 KiB) of a local file's body; none when zero. It keeps a reader
    /// that reads as fast as the bytes come from finding them always ready (see LoopbackServer).
    std::chrono::microseconds file_piece_pause{0};
    std::size_t max_connections = 512;
    /// Connections not yet authenticated, at once. Each holds at most its head (max_head_bytes),
    /// so together they hold at most 64 x 64 KiB = 4 MiB of requests. Past it, and past
    /// max_unauthenticated_answers, the longest-stalled of them are dropped (see stall_to_drop).
    std::size_t max_unauthenticated_connections = 64;
    /// Answers being written at once to connections not yet authenticated.
    std::size_t max_unauthenticated_answers = 8;
    /// How long a connection not yet authenticated must have stalled on its client before it may
    /// be dropped to keep those budgets: until then, and while its client keeps up, a new
    /// connection is taken in over the budget (never over max_connections).
    std::chrono::milliseconds stall_to_drop{200};
    std::size_t max_streams = 64;
    unsigned threads = 2;
};

/// What a gate decides from a request's head, before any body is read.
struct Admission {
    std::optional<Response> refusal;  ///< set: this answers the request, and the connection closes after it
    bool authenticated = false;       ///< the request carried the run's key
    std::size_t body_limit = 0;       ///< the largest body the request may carry; 0: none at all

    static Admission refuse(Response response) { return {std::move(response), false, 0}; }
    static Admission accept(bool authenticated, std::size_t body_limit = 0) {
        return {std::nullopt, authenticated, body_limit};
    }
};

class Server {
public:
    /// Sees each request's head before its body is read (see Admission).
    using Gate = std::function<Admission(const Request&)>;
    using Handler = std::function<void(Request&, Responder)>;

    Server(ServerLimits limits, Gate gate, Handler handler);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    /// Binds and listens on address:port (0: a free port); returns the port. Throws
    /// std::runtime_error when it cannot.
    int bind(const std::string& address, int port);
    /// Accepts and serves on threads of its own until stop().
    void start();
    /// Closes every connection and joins the threads; later answers are dropped.
    void stop();

    [[nodiscard]] std::size_t open_streams() const;
    /// Connections open now, and of them those not authenticated (tests).
    [[nodiscard]] std::size_t open_connections() const;
    [[nodiscard]] std::size_t unauthenticated_connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// "%41" -> "A"; with plus_as_space also "+" -> " ". Invalid escapes stay as they are.
[[nodiscard]] std::string percent_decode(std::string_view text, bool plus_as_space);
[[nodiscard]] std::string_view reason_phrase(int status);

}  // namespace quillora::hosts::http
