// A request too long to send is refused as such, at once, instead of being reported as a network
// failure (libcurl says "Out of memory" past its request size) and tried again.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "services/http_client.hpp"
#include "support/test_app.hpp"

using namespace quillora;

namespace {
// A port that takes connections (into its backlog) and never answers.
class Backlog {
public:
    Backlog() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 16);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~Backlog() { ::close(m_fd); }
    [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
};
}  // namespace

TEST(LongRequest, AMebibyteKeywordIsRefusedOnceNotRetried) {
    Backlog service;
    testing_support::TestApp t(nullptr, {service.base(), ""});
    const commands::Reply reply = t.call("search_cloud_tracks", {{"keyword", std::string(1 << 20, 'a')}});
    ASSERT_EQ(reply.kind, commands::Reply::Kind::Error) << reply.body;
    const json::Ordered payload = json::Ordered::parse(reply.body);
    EXPECT_EQ(payload["code"], "INVALID_INPUT") << reply.body;
    EXPECT_EQ(std::string(payload["message"]).find("Out of memory"), std::string::npos) << reply.body;
    EXPECT_TRUE(t.sleeps.empty()) << t.sleeps.size() << " retries";
}

TEST(LongRequest, TheClientRefusesAddressesPastItsLimit) {
    Backlog service;
    const std::string url = service.base() + "/?k=" + std::string(services::kMaxUrlBytes, 'a');
    try {
        (void)services::HttpClient().send("GET", url, std::nullopt);
        FAIL() << "sent";
    } catch (const AppError& e) {
        EXPECT_FALSE(services::is_retryable_error(e)) << e.message();
    }
}
