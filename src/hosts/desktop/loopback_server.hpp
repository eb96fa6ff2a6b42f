#pragma once
// The desktop host's loopback HTTP server, for what the web view takes faster or only over
// HTTP: local files for the audio element (WebKitGTK's player plays no custom scheme) and large
// command answers (a fetch is several times faster than a script-message reply).
//
// It binds 127.0.0.1 on a free port and serves from the same asynchronous server as the browser
// host, with its time-outs and budgets, so connections that never finish their heads hold no
// thread and cannot keep the page out. Every request must carry the run's invoke key and name
// the server by its own address (no other host name, so no DNS rebinding); a request that names
// an origin must come from the application's own page. A large answer is kept under a one-time
// random name, handed to the page in its script-message reply, and forgotten once fetched or
// after a minute.
//
// A local file goes out a piece at a time with a short pause after each (kFilePiecePause, about
// 64 MB/s at most, far beyond what any song plays at). WebKit's network process holds the bytes of
// a media answer and passes them to the page's player only when a 50 ms timer of its own has
// fired; a loopback server that always has the next bytes ready keeps its reading busy, so that
// timer fires late: the player's first bytes of a 16 MB song came 56-596 ms after the answer's
// head, in pieces of 1-9.6 MB, each followed by a new request from where it ended. With the
// pauses they came after 8-171 ms (median 56 ms), in pieces of 1.2-2.8 MB.
//
//   GET /asset?key=KEY&path=PATH   a local file, with byte ranges
//   GET /reply/NAME?key=KEY        a kept answer, once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "hosts/http/http_server.hpp"
#include "os/random.hpp"

namespace quillora::hosts {

class LoopbackServer {
public:
    /// The pause after each piece of a local file.
    static constexpr std::chrono::microseconds kFilePiecePause{1000};
    /// The HTTP server's default limits with kFilePiecePause.
    [[nodiscard]] static http::ServerLimits default_limits();

    /// `origin` is the application page's origin, e.g. "quillora://localhost".
    LoopbackServer(const os::InvokeKey& key, std::string origin, http::ServerLimits limits = default_limits());
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    /// Binds a free port and starts serving; false when no port could be bound.
    bool start();
    /// "http://127.0.0.1:PORT", or empty before a successful start.
    [[nodiscard]] const std::string& address() const noexcept { return m_address; }

    /// Keeps `body` (a JSON text) for one fetch and returns its path, "/reply/NAME".
    [[nodiscard]] std::string keep_reply(std::string body);
    /// Answers kept and not fetched yet (tests).
    [[nodiscard]] std::size_t kept_replies();

private:
    struct Kept {
        std::string body;
        std::chrono::steady_clock::time_point until;
    };
    [[nodiscard]] http::Admission gate(const http::Request& req) const;
    void handle(http::Request& req, http::Responder responder);
    /// Whatever the page may read of an answer: refusals included, never another origin.
    void share_with_page(const http::Request& req, http::Response& res) const;
    std::optional<std::string> take_reply(const std::string& name);

    const os::InvokeKey& m_key;
    std::string m_origin;
    std::string m_host;  ///< "127.0.0.1:PORT", the only Host header accepted
    std::string m_address;
    http::Server m_server;
    std::mutex m_mutex;
    std::map<std::string, Kept> m_replies;
};

}  // namespace quillora::hosts
