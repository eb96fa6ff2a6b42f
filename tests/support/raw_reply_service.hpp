#pragma once
// A loopback service that answers every request with the same bytes, written as they are made:
// a beginning, one piece a given number of times, an ending; then it closes the connection.
// For replies no HTTP library would send, or not quickly: an HTTP server formats a head whole
// before it sends any of it, which for a head of megabytes can take longer than a client waits
// for it on a busy machine; here the first bytes leave at once.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillora::testing_support {

class RawReplyService {
public:
    RawReplyService(std::string beginning, std::string piece, std::size_t pieces, std::string ending)
        : m_beginning(std::move(beginning)), m_piece(std::move(piece)), m_pieces(pieces), m_ending(std::move(ending)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 16);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_accepting = std::thread([this] {
            for (;;) {
                const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) return;
                std::lock_guard guard(m_mutex);
                m_open.push_back(c);
                m_connections.emplace_back([this, c] { serve(c); });
            }
        });
    }
    ~RawReplyService() {
        m_stopping = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_accepting.join();
        {
            // A client that stopped reading without closing would hold a send forever.
            std::lock_guard guard(m_mutex);
            for (int c : m_open) ::shutdown(c, SHUT_RDWR);
        }
        for (auto& t : m_connections) t.join();
        for (int c : m_open) ::close(c);
    }
    RawReplyService(const RawReplyService&) = delete;
    RawReplyService& operator=(const RawReplyService&) = delete;

    [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    /// How many requests it has begun to answer.
    [[nodiscard]] int answered() const { return m_answered; }

private:
    void serve(int c) {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && !m_stopping) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        if (m_stopping) return;
        ++m_answered;
        bool open = send_all(c, m_beginning);
        for (std::size_t i = 0; open && i < m_pieces && !m_stopping; ++i) open = send_all(c, m_piece);
        if (open) send_all(c, m_ending);
        ::shutdown(c, SHUT_WR);
    }
    static bool send_all(int c, const std::string& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = ::send(c, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::string m_beginning, m_piece;
    std::size_t m_pieces;
    std::string m_ending;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_answered{0};
    std::thread m_accepting;
    std::mutex m_mutex;
    std::vector<int> m_open;
    std::vector<std::thread> m_connections;
};

}  // namespace quillora::testing_support
