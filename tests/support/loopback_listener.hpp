#pragma once
// The listening half of the tests' hand-made loopback services: a port on 127.0.0.1, a thread
// that accepts, and one thread per connection running the service's own answer. The listener
// owns the connections: at its end it shuts each down (a client that stopped reading without
// closing would otherwise hold a send forever), waits for its thread and closes it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillora::testing_support {

class LoopbackListener {
public:
    /// `serve` answers one connection; it must return once `stopping()` is true or a send fails.
    explicit LoopbackListener(std::function<void(int)> serve) : m_serve(std::move(serve)) {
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
                m_connections.emplace_back([this, c] { m_serve(c); });
            }
        });
    }
    ~LoopbackListener() { stop(); }
    /// Stops taking connections and ends the open ones: each is shut down (its service's reads
    /// and sends return), its thread waited for and the connection closed. Later calls do nothing.
    void stop() {
        if (m_stopping.exchange(true)) return;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_accepting.join();
        {
            std::lock_guard guard(m_mutex);
            for (int c : m_open) ::shutdown(c, SHUT_RDWR);
        }
        for (auto& t : m_connections) t.join();
        for (int c : m_open) ::close(c);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    [[nodiscard]] bool stopping() const { return m_stopping; }
    /// The connections taken so far.
    [[nodiscard]] std::size_t accepted() {
        std::lock_guard guard(m_mutex);
        return m_open.size();
    }

    /// Reads a request's head (up to its blank line); false when the client left or the listener
    /// is stopping first.
    [[nodiscard]] bool read_head(int c) const {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (m_stopping) return false;
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

private:
    std::function<void(int)> m_serve;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_accepting;
    std::mutex m_mutex;
    std::vector<int> m_open;
    std::vector<std::thread> m_connections;
};

}  // namespace quillora::testing_support
