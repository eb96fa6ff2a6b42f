// A request too long to send is refused as such, at once, instead of being reported as a network
// failure (libcurl says "Out of memory" past its request size) and tried again.

#include <gtest/gtest.h>

#include "services/http_client.hpp"
#include "services/service_request.hpp"
#include "support/silent_service.hpp"
#include "support/test_app.hpp"

using namespace quillora;

TEST(LongRequest, AMebibyteKeywordIsRefusedOnceNotRetried) {
    testing_support::SilentService service;
    testing_support::TestApp t(nullptr, {service.base(), ""});
    const commands::Reply reply = t.call("search_cloud_tracks", {{"keyword", std::string(1 << 20, 'a')}});
    ASSERT_EQ(reply.kind, commands::Reply::Kind::Error) << reply.body;
    const json::Ordered payload = json::Ordered::parse(reply.body);
    EXPECT_EQ(payload["code"], "INVALID_INPUT") << reply.body;
    EXPECT_EQ(std::string(payload["message"]).find("Out of memory"), std::string::npos) << reply.body;
    EXPECT_TRUE(t.sleeps.empty()) << t.sleeps.size() << " retries";
}

TEST(LongRequest, TheClientRefusesAddressesPastItsLimit) {
    testing_support::SilentService service;
    const std::string url = service.base() + "/?k=" + std::string(services::kMaxUrlBytes, 'a');
    try {
        (void)services::HttpClient().send("GET", url, std::nullopt);
        FAIL() << "sent";
    } catch (const AppError& e) {
        EXPECT_FALSE(services::is_retryable_error(e)) << e.message();
    }
}
