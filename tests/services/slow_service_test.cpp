// A service that answers too slowly: a reply head that never ends is given up after the head
// time, and a body still arriving when the time is up is reported as the time-out it is, never
// as a reply that does not read.

#include <gtest/gtest.h>

#include "app/service_defaults.hpp"
#include "database/config_table.hpp"
#include "database/track_table.hpp"
#include "support/test_app.hpp"
#include "support/trickle_service.hpp"

using namespace quillora;
using testing_support::TestApp;
using testing_support::TrickleService;

namespace {

using std::chrono::milliseconds;

// Headers that come one line at a time and never end.
constexpr const char* kEndlessHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
constexpr const char* kHeadLine = "X-Padding: 1\r\n";
// A whole head, then a body that crawls.
constexpr const char* kCrawlingJson =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n{\"code\":200,\"data\":";
constexpr const char* kCrawlingAudio =
    "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: 1000000\r\n\r\nRIFF";

struct SlowCase {
    const char* name;
    const char* command;
    const char* args;  ///< JSON
    const char* beginning;
    const char* piece;
    services::HttpTimeouts limits;
    const char* message;  ///< what the error's message holds
    std::size_t retries;  ///< waits before another attempt
};

class SlowService : public testing::TestWithParam<SlowCase> {};

TEST_P(SlowService, ReportsTheTimeOut) {
    const SlowCase& c = GetParam();
    TrickleService service(c.beginning, c.piece);
    TestApp t(nullptr, {service.base(), std::string(app::kServicePublicKey)}, c.limits);
    db::upsert_config_value(*t.state, "music_account_access_token", "tok");
    db::upsert_config_value(*t.state, "download_dir", (t.dir.path() / "downloads").string());
    db::MusicTrack track;
    track.id = "cloud:slow";
    track.source = "cloud";
    track.title = "slow";
    track.audio_url = service.base() + "/slow.wav";
    db::upsert_track(*t.state, track);

    const commands::Reply reply = t.call(c.command, json::Ordered::parse(c.args));
    ASSERT_EQ(reply.kind, commands::Reply::Kind::Error) << reply.body.substr(0, 300);
    const std::string message = json::Ordered::parse(reply.body)["message"];
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(message.find("unexpected end"), std::string::npos) << message;
    EXPECT_EQ(t.sleeps.size(), c.retries) << message;
    if (std::string_view(c.command) == "cache_cloud_track") {
        EXPECT_TRUE(std::filesystem::is_empty(t.dir.path() / "downloads"));
    }
}

constexpr services::HttpTimeouts kShortHead{milliseconds(300), milliseconds(20'000)};
constexpr services::HttpTimeouts kShortTotal{milliseconds(10'000), milliseconds(1'500)};
constexpr const char* kHeadTimeOut = "HTTP 错误: time-out: the reply's head did not arrive within 300 ms (";
constexpr const char* kBodyTimeOut = "time-out: the reply's body was not read whole within 1500 ms (";
constexpr const char* kLogin = R"({"input":{"email":"demo@quillora.test","password":"demo1234"}})";

INSTANTIATE_TEST_SUITE_P(
    Table, SlowService,
    testing::Values(
        // A head that never ends is a failed send: tried again as the retried requests do.
        SlowCase{"endless_head_retried", "get_music_user_info", "{}", kEndlessHead, kHeadLine, kShortHead, kHeadTimeOut,
                 2},
        SlowCase{"endless_head_query", "list_categories", "{}", kEndlessHead, kHeadLine, kShortHead, kHeadTimeOut, 0},
        SlowCase{"endless_head_login", "login_music_account", kLogin, kEndlessHead, kHeadLine, kShortHead, kHeadTimeOut,
                 0},
        SlowCase{"endless_head_cache", "cache_cloud_track", R"({"trackId":"cloud:slow"})", kEndlessHead, kHeadLine,
                 kShortHead, "): time-out: the reply's head did not arrive within 300 ms (", 0},
        // A body cut short by the time limit is not an empty or broken reply.
        SlowCase{"crawling_body_retried", "get_music_user_info", "{}", kCrawlingJson, " ", kShortTotal, kBodyTimeOut,
                 0},
        SlowCase{"crawling_body_query", "list_categories", "{}", kCrawlingJson, " ", kShortTotal, kBodyTimeOut, 0},
        SlowCase{"crawling_body_login", "login_music_account", kLogin, kCrawlingJson, " ", kShortTotal, kBodyTimeOut,
                 0},
        SlowCase{"crawling_body_cache", "cache_cloud_track", R"({"trackId":"cloud:slow"})", kCrawlingAudio, "x",
                 kShortTotal, "读取音频数据失败: time-out: the reply's body was not read whole within 1500 ms", 0}),
    [](const testing::TestParamInfo<SlowCase>& info) { return std::string(info.param.name); });

}  // namespace
