#pragma once
// A loopback service that answers every request with the same bytes, written as they are made:
// a beginning, one piece a given number of times, an ending; then it ends its side.
// For replies no HTTP library would send, or not quickly: an HTTP server formats a head whole
// before it sends any of it, which for a head of megabytes can take longer than a client waits
// for it on a busy machine; here the first bytes leave at once.

#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "support/loopback_listener.hpp"

namespace quillora::testing_support {

class RawReplyService {
public:
    RawReplyService(std::string beginning, std::string piece, std::size_t pieces, std::string ending)
        : m_beginning(std::move(beginning)),
          m_piece(std::move(piece)),
          m_pieces(pieces),
          m_ending(std::move(ending)),
          m_listener([this](int c) { serve(c); }) {}

    [[nodiscard]] std::string base() const { return m_listener.base(); }
    /// How many requests it has begun to answer.
    [[nodiscard]] int answered() const { return m_answered; }

private:
    void serve(int c) {
        if (!m_listener.read_head(c)) return;
        ++m_answered;
        bool open = send_all(c, m_beginning);
        for (std::size_t i = 0; open && i < m_pieces && !m_listener.stopping(); ++i) open = send_all(c, m_piece);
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
    std::atomic<int> m_answered{0};
    // Last, so that it ends (and its connections' threads with it) before what they read.
    LoopbackListener m_listener;
};

}  // namespace quillora::testing_support
