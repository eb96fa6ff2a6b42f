#pragma once
// A loopback port that takes connections and never answers: a service whose every call is slow.

#include <sys/socket.h>

#include <string>

#include "support/loopback_listener.hpp"

namespace quillora::testing_support {

class SilentService {
public:
    SilentService()
        : m_listener([](int c) {
              // Reads whatever the client sends and never answers, until the client leaves or
              // the listener shuts the connection down.
              char buffer[4096];
              while (::recv(c, buffer, sizeof buffer, 0) > 0) {}
          }) {}
    /// Ends every call at once: the accepted connections close and new ones are refused.
    void close() { m_listener.stop(); }
    [[nodiscard]] std::size_t accepted() { return m_listener.accepted(); }
    [[nodiscard]] int port() const { return m_listener.port(); }
    [[nodiscard]] std::string base() const { return m_listener.base(); }

private:
    LoopbackListener m_listener;
};

}  // namespace quillora::testing_support
