#pragma once
// A loopback port that takes connections and never answers: a service whose every call is slow.

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillora::testing_support {

class SilentService {
public:
    SilentService() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 64);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                const int c = ::accept(m_fd, nullptr, nullptr);
                if (c < 0) return;
                std::lock_guard guard(m_mutex);
                m_accepted.push_back(c);
            }
        });
    }
    ~SilentService() { close(); }
    /// Ends every call at once: the accepted connections close and new ones are refused.
    void close() {
        if (m_fd < 0) return;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_fd = -1;
        m_thread.join();
        for (int c : m_accepted) ::close(c);
    }
    [[nodiscard]] std::size_t accepted() {
        std::lock_guard guard(m_mutex);
        return m_accepted.size();
    }
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<int> m_accepted;
};

}  // namespace quillora::testing_support
