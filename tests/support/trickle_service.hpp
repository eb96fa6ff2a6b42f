#pragma once
// A loopback service that answers every request slowly: it reads the request's head, sends a
// beginning, then one more piece every interval for as long as the client listens. With a
// beginning that ends inside the head, the head never ends; with a whole head and a long
// Content-Length, the body crawls.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillora::testing_support {

class TrickleService {
public:
    TrickleService(std::string beginning, std::string piece,
                   std::chrono::milliseconds interval = std::chrono::milliseconds(50))
        : m_beginning(std::move(beginning)), m_piece(std::move(piece)), m_interval(interval) {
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
                m_connections.emplace_back([this, c] { serve(c); });
            }
        });
    }
    ~TrickleService() {
        m_stopping = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_accepting.join();
        for (auto& t : m_connections) t.join();
    }
    TrickleService(const TrickleService&) = delete;
    TrickleService& operator=(const TrickleService&) = delete;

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
            if (n <= 0) break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        ++m_answered;
        bool open = ::send(c, m_beginning.data(), m_beginning.size(), MSG_NOSIGNAL) >= 0;
        while (open && !m_stopping) {
            std::this_thread::sleep_for(m_interval);
            open = ::send(c, m_piece.data(), m_piece.size(), MSG_NOSIGNAL) >= 0;
        }
        ::close(c);
    }

    std::string m_beginning, m_piece;
    std::chrono::milliseconds m_interval;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_answered{0};
    std::thread m_accepting;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
};

}  // namespace quillora::testing_support
