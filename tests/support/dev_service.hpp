#pragma once
// The project's development service for HTTP tests: started once per test suite on a free
// loopback port (its first output line is the address), reset before each test, and stopped at
// the end of the suite. Tests never talk to any other server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/service_defaults.hpp"
#include "services/service_request.hpp"
#include "support/build_paths.hpp"
#include "support/loopback_socket.hpp"
#include "support/test_app.hpp"

extern char** environ;

namespace quillora::testing_support {

class DevService {
public:
    /// Starts the service on the port (0: a free one chosen by it).
    explicit DevService(int port = 0) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        std::string program = dev_service_program;
        std::string port_text = std::to_string(port);
        char* argv[] = {program.data(), const_cast<char*>("--port"), port_text.data(), nullptr};
        const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) throw std::runtime_error("cannot start " + program);
        m_out = fdopen(out[0], "r");
        char line[256] = {};
        if (!m_out || !std::fgets(line, sizeof line, m_out))
            throw std::runtime_error("the development service did not start");
        m_url = line;
        while (!m_url.empty() && (m_url.back() == '\n' || m_url.back() == '/')) m_url.pop_back();
        // Keep reading its output (the e-mail codes) so that it never blocks on a full pipe.
        m_drain = std::thread([f = m_out] {
            char buf[512];
            while (std::fgets(buf, sizeof buf, f)) {}
        });
    }
    ~DevService() {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        if (m_drain.joinable()) m_drain.join();
        if (m_out) std::fclose(m_out);
    }
    DevService(const DevService&) = delete;
    DevService& operator=(const DevService&) = delete;

    /// "http://127.0.0.1:PORT", without the trailing slash.
    [[nodiscard]] const std::string& url() const { return m_url; }

    std::string request(std::string_view method, const std::string& path, const std::optional<std::string>& body = {}) {
        services::HttpClient client;
        return client.send(method, m_url + path, body).bytes;
    }
    void reset() { (void)request("POST", "/__dev/reset", std::string()); }
    /// Queues scripted replies: {"path", "status", "body", "delayMs", "cutAt", "times", "method"}.
    void script(const json::Ordered& items) { (void)request("POST", "/__dev/script", items.dump()); }
    [[nodiscard]] json::Ordered requests() { return json::Ordered::parse(request("GET", "/__dev/requests")); }
    /// The requests other than those of the test hooks themselves.
    [[nodiscard]] std::string email_code(const std::string& email) {
        return json::Ordered::parse(request("GET", "/__dev/email-codes")).value(email, "");
    }

    /// The value of a header in a recorded request, or none.
    static std::optional<std::string> header(const json::Ordered& request, std::string_view name) {
        for (const auto& pair : request["headers"])
            if (text_iequals(pair[0].get<std::string>(), name)) return pair[1].get<std::string>();
        return std::nullopt;
    }

private:
    static bool text_iequals(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }

    pid_t m_pid = 0;
    FILE* m_out = nullptr;
    std::string m_url;
    std::thread m_drain;
};

/// A test with the development service running and freshly reset, and an application whose
/// service address points at it.
class DevServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_service = std::make_unique<DevService>(); }
    static void TearDownTestSuite() { s_service.reset(); }
    void SetUp() override { s_service->reset(); }

    static DevService& dev() { return *s_service; }
    static commands::ServiceEndpoint endpoint() { return {dev().url(), std::string(app::kServicePublicKey)}; }
    static commands::ServiceEndpoint unreachable() {
        return {"http://127.0.0.1:" + std::to_string(unused_port()), std::string(app::kServicePublicKey)};
    }

    inline static std::unique_ptr<DevService> s_service;
};

}  // namespace quillora::testing_support
