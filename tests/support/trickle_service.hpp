#pragma once
// A loopback service that answers every request slowly: it reads the request's head, sends a
// beginning, then one more piece every interval for as long as the client listens. With a
// beginning that ends inside the head, the head never ends; with a whole head and a long
// Content-Length, the body crawls.

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/loopback_listener.hpp"

namespace quillora::testing_support {

class TrickleService {
public:
    TrickleService(std::string beginning, std::string piece,
                   std::chrono::milliseconds interval = std::chrono::milliseconds(50))
        : m_beginning(std::move(beginning)),
          m_piece(std::move(piece)),
          m_interval(interval),
          m_listener([this](int c) { serve(c); }) {}

    [[nodiscard]] std::string base() const { return m_listener.base(); }
    /// How many requests it has begun to answer.
    [[nodiscard]] int answered() const { return m_answered; }

private:
    void serve(int c) {
        // A client that sends no whole head is still trickled to: the head it waits for may be ours.
        (void)m_listener.read_head(c);
        if (m_listener.stopping()) return;
        ++m_answered;
        bool open = ::send(c, m_beginning.data(), m_beginning.size(), MSG_NOSIGNAL) >= 0;
        while (open && !m_listener.stopping()) {
            std::this_thread::sleep_for(m_interval);
            open = ::send(c, m_piece.data(), m_piece.size(), MSG_NOSIGNAL) >= 0;
        }
    }

    std::string m_beginning, m_piece;
    std::chrono::milliseconds m_interval;
    std::atomic<int> m_answered{0};
    // Last, so that it ends (and its connections' threads with it) before what they read.
    LoopbackListener m_listener;
};

}  // namespace quillora::testing_support
