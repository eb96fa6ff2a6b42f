// The client against a service that misbehaves: replies far too long (with and without a
// length announced, success and error statuses alike), error bodies that would become huge
// messages, redirects that try to carry the login body or the token to another host, and
// tokens too long for any request to carry.

#include <gtest/gtest.h>

#include <filesystem>

#include "database/config_table.hpp"
#include "database/track_table.hpp"
#include "services/account.hpp"
#include "services/service_request.hpp"
#include "support/dev_service.hpp"
#include "support/raw_reply_service.hpp"

using namespace quillora;
using quillora::testing_support::DevService;
using quillora::testing_support::TestApp;

namespace {

constexpr std::string_view kTooLarge = "response body larger than the limit of 8 MiB";
constexpr std::string_view kRedirectRefused = "redirect to another host not followed";

class HostileService : public quillora::testing_support::DevServiceTest {
protected:
    TestApp t{nullptr, endpoint()};

    void log_in() {
        t.ok("login_music_account", {{"input", {{"email", "demo@quillora.test"}, {"password", "demo1234"}}}});
    }
    /// The message of a failed command; fails the test when it succeeded.
    std::string error_message(const std::string& command, const json::Ordered& args) {
        commands::Reply reply = t.call(command, args);
        EXPECT_EQ(reply.kind, commands::Reply::Kind::Error) << command << ": " << reply.body.substr(0, 300);
        if (reply.kind != commands::Reply::Kind::Error) return {};
        return json::Ordered::parse(reply.body)["message"].get<std::string>();
    }
    /// A stored online track whose audio the cache fetches into a folder of the test's own.
    void add_cloud_track(const std::string& id, const std::string& audio) {
        db::upsert_config_value(*t.state, "download_dir", (t.dir.path() / "downloads").string());
        db::MusicTrack track;
        track.id = id;
        track.source = "cloud";
        track.title = id;
        track.audio_url = audio;
        db::upsert_track(*t.state, track);
    }
    static std::size_t requests_to(DevService& service, std::string_view path) {
        std::size_t n = 0;
        for (const auto& r : service.requests())
            if (r["target"].get<std::string>().starts_with(path)) ++n;
        return n;
    }
};

// ---- replies above the limit ------------------------------------------------------------------

struct HugeCase {
    const char* name;
    const char* command;
    const char* args;  ///< JSON
    const char* path;
    int status;
    bool chunked;  ///< no Content-Length: only counting the bytes finds the excess
    bool logged_in;
};

class HugeReply : public HostileService, public testing::WithParamInterface<HugeCase> {};

TEST_P(HugeReply, FailsAtTheLimitWithoutRetrying) {
    const HugeCase& c = GetParam();
    if (c.logged_in) log_in();
    // 1 GiB in all: without a limit this would outlast the time-out or exhaust the memory.
    dev().script({{"path", c.path},
                  {"status", c.status},
                  {"body", std::string(1024, '[')},
                  {"repeat", 1024 * 1024},
                  {"chunked", c.chunked},
                  {"times", 4}});
    const std::string message = error_message(c.command, json::Ordered::parse(c.args));
    EXPECT_NE(message.find(kTooLarge), std::string::npos) << message.substr(0, 300);
    EXPECT_LT(message.size(), 1000u);
    // Trying again would only meet the same reply.
    EXPECT_EQ(requests_to(dev(), c.path), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, HugeReply,
                         testing::Values(HugeCase{"retried_get_ok", "list_music_playlists", "{}",
                                                  "/app/music/playlist/listPlaylists", 200, false, true},
                                         HugeCase{"retried_get_chunked", "list_music_playlists", "{}",
                                                  "/app/music/playlist/listPlaylists", 200, true, true},
                                         HugeCase{"retried_get_error_status", "list_music_favorites", "{}",
                                                  "/app/music/favorite/listFavorites", 503, true, true},
                                         HugeCase{"search_chunked", "search_cloud_tracks", R"({"keyword":"a"})",
                                                  "/app/music/song/searchSongs", 200, true, false},
                                         HugeCase{"query_get", "list_categories", "{}",
                                                  "/app/music/playlist/listCategories", 200, false, false},
                                         HugeCase{"login", "login_music_account",
                                                  R"({"input":{"email":"demo@quillora.test","password":"demo1234"}})",
                                                  "/auth/userLogin", 200, true, false},
                                         HugeCase{"json_change", "delete_playlist", R"({"id":"1"})",
                                                  "/app/music/playlist/deletePlaylist/1", 500, false, true}),
                         [](const testing::TestParamInfo<HugeCase>& info) { return std::string(info.param.name); });

// A reply whose head alone is 20 MB (one line, or many) is told as the head being too large, not
// as memory that ran out (it did not), and is not asked for again. The head is sent raw as it is
// made: an HTTP server formats a head whole before sending any of it, and for 20 MB that took
// longer than the client waits for a head on a busy machine, so that the wait, not the size,
// ended the first exchange and a second one followed.
struct HugeHeadCase {
    const char* name;
    const char* before;  ///< after the status line, before the pieces
    std::string piece;
    std::size_t pieces;
    const char* after;  ///< after the pieces, before the last headers
};
class HugeHead : public testing::TestWithParam<HugeHeadCase> {};

TEST_P(HugeHead, IsToldAsTooLargeAndNotRetried) {
    const HugeHeadCase& c = GetParam();
    testing_support::RawReplyService service(
        std::string("HTTP/1.1 200 OK\r\n") + c.before, c.piece, c.pieces,
        std::string(c.after) + "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
    ASSERT_GE(c.piece.size() * c.pieces, 20'000'000u);
    TestApp app{nullptr, {service.base(), std::string(app::kServicePublicKey)}};
    // Signed in as far as the request is concerned: it carries a token.
    db::upsert_config_value(*app.state, "music_account_access_token", "token");
    const commands::Reply reply = app.call("list_music_playlists");
    ASSERT_EQ(reply.kind, commands::Reply::Kind::Error) << reply.body.substr(0, 300);
    const std::string message = json::Ordered::parse(reply.body)["message"].get<std::string>();
    EXPECT_NE(message.find("the reply's head is too large"), std::string::npos) << message.substr(0, 300);
    EXPECT_EQ(message.find("Out of memory"), std::string::npos) << message.substr(0, 300);
    EXPECT_EQ(service.answered(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HugeHead,
    testing::Values(HugeHeadCase{"one_line", "X-Filler: ", std::string(1'000'000, 'h'), 20, "\r\n"},
                    HugeHeadCase{"many_lines", "", "X-Filler: " + std::string(990, 'h') + "\r\n", 20'000, ""}),
    [](const testing::TestParamInfo<HugeHeadCase>& info) { return std::string(info.param.name); });

struct ErrorTextCase {
    const char* name;
    const char* command;
    const char* args;
    const char* path;
    int status;
};

class LongErrorBody : public HostileService, public testing::WithParamInterface<ErrorTextCase> {};

TEST_P(LongErrorBody, BecomesAShortMessage) {
    const ErrorTextCase& c = GetParam();
    log_in();
    // 1 MiB of "乐" (three bytes each): below the reply limit, far above a readable message.
    std::string unit;
    for (int i = 0; i < 341; ++i) unit += "乐";
    dev().script({{"path", c.path}, {"status", c.status}, {"body", unit}, {"repeat", 1024}, {"times", 3}});
    const std::string message = error_message(c.command, json::Ordered::parse(c.args));
    ASSERT_TRUE(message.starts_with("HTTP ")) << message.substr(0, 200);
    EXPECT_LE(message.size(), 4096u + 100u);
    EXPECT_TRUE(message.ends_with("乐... (truncated)")) << message.substr(message.size() - 40);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LongErrorBody,
    testing::Values(
        ErrorTextCase{"retried_get", "list_music_playlists", "{}", "/app/music/playlist/listPlaylists", 404},
        ErrorTextCase{"retried_get_5xx", "list_music_playlists", "{}", "/app/music/playlist/listPlaylists", 500},
        ErrorTextCase{"prepare", "prepare_cloud_track",
                      R"({"candidate":{"name":"歌","audioUrl":"/resource/audio/1001.wav"}})",
                      "/app/music/song/getOrAddSong", 500}),
    [](const testing::TestParamInfo<ErrorTextCase>& info) { return std::string(info.param.name); });

TEST_F(HostileService, CachedAudioStreamsPastTheReplyLimit) {
    add_cloud_track("cloud:long", "/resource/long/audio.wav");
    json::Ordered cached = t.ok("cache_cloud_track", {{"trackId", "cloud:long"}});
    EXPECT_EQ(std::filesystem::file_size(cached["localPath"].get<std::string>()), 20'000'044u);
}

// ---- redirects ------------------------------------------------------------------------------

/// A second service on another port: another origin on loopback.
class Redirects : public HostileService {
protected:
    static void SetUpTestSuite() {
        HostileService::SetUpTestSuite();
        s_elsewhere = std::make_unique<DevService>();
    }
    static void TearDownTestSuite() {
        s_elsewhere.reset();
        HostileService::TearDownTestSuite();
    }
    void SetUp() override {
        HostileService::SetUp();
        elsewhere().reset();
    }
    static DevService& elsewhere() { return *s_elsewhere; }
    void redirect(const std::string& path, int status, const std::string& location) {
        dev().script({{"path", path}, {"status", status}, {"body", ""}, {"headers", {{"Location", location}}}});
    }
    inline static std::unique_ptr<DevService> s_elsewhere;
};

struct RefusedCase {
    const char* name;
    const char* command;
    const char* args;
    const char* path;
    int status;
    bool logged_in;
};

class RefusedRedirect : public Redirects, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRedirect, NothingReachesTheOtherHost) {
    const RefusedCase& c = GetParam();
    if (c.logged_in) log_in();
    if (std::string_view(c.command) == "cache_cloud_track") add_cloud_track("cloud:r", c.path);
    redirect(c.path, c.status, elsewhere().url() + c.path);
    const std::string message = error_message(c.command, json::Ordered::parse(c.args));
    EXPECT_NE(message.find(kRedirectRefused), std::string::npos) << message;
    EXPECT_TRUE(elsewhere().requests().empty());
    EXPECT_EQ(requests_to(dev(), c.path), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedRedirect,
    testing::Values(
        RefusedCase{"encrypted_login_307", "login_music_account",
                    R"({"input":{"email":"demo@quillora.test","password":"demo1234"}})", "/auth/userLogin", 307, false},
        RefusedCase{"encrypted_register_308", "email_register", R"({"email":"a@b.c","emailCode":"1","password":"p"})",
                    "/auth/userRegister", 308, false},
        RefusedCase{"json_body_308", "add_playlist", R"({"name":"x"})", "/app/music/playlist/addPlaylist", 308, true},
        RefusedCase{"anonymous_body_307", "prepare_cloud_track",
                    R"({"candidate":{"name":"歌","audioUrl":"/resource/audio/1001.wav"}})",
                    "/app/music/song/getOrAddSong", 307, false},
        RefusedCase{"token_get_302", "list_music_playlists", "{}", "/app/music/playlist/listPlaylists", 302, true},
        RefusedCase{"token_query_get_301", "list_ranks", "{}", "/app/music/rank/listRanks", 301, true},
        RefusedCase{"token_post_303", "toggle_music_favorite", R"({"songId":"1001"})",
                    "/app/music/favorite/toggleFavorite", 303, true},
        RefusedCase{"token_audio_302", "cache_cloud_track", R"({"trackId":"cloud:r"})", "/resource/audio/1001.wav", 302,
                    true}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(Redirects, WithinTheServiceTheyAreFollowed) {
    // The login body is sent again to the service's own address, and the login succeeds.
    redirect("/auth/userLogin", 307, "/auth/userLogin");
    log_in();
    std::size_t logins = 0;
    for (const auto& r : dev().requests())
        if (r["target"] == "/auth/userLogin") {
            ++logins;
            EXPECT_FALSE(r["body"].get<std::string>().empty());
        }
    EXPECT_EQ(logins, 2u);
}

TEST_F(Redirects, AnonymousRequestsWithoutABodyMayLeave) {
    // Nothing of the user's goes along, so the hot list follows the service wherever it points.
    redirect("/app/music/song/listHotSongs", 302, elsewhere().url() + "/app/music/song/listHotSongs?limit=50");
    json::Ordered songs = t.ok("list_hot_cloud_tracks", json::Ordered::object());
    EXPECT_FALSE(songs.empty());
    auto away = elsewhere().requests();
    ASSERT_EQ(away.size(), 1u);
    EXPECT_FALSE(DevService::header(away[0], "Authorization"));
}

// ---- tokens that no request could carry -----------------------------------------------------

class OversizedToken : public HostileService {
protected:
    /// `fill`, when given, is the service's own filling of a mark in the body: a reply of megabytes
    /// set up without sending them to it.
    void script_login(const json::Ordered& data, const json::Ordered& fill = nullptr) {
        json::Ordered item = {{"path", "/auth/userLogin"}, {"body", {{"code", 200}, {"msg", "ok"}, {"data", data}}}};
        if (!fill.is_null()) item["fill"] = fill;
        dev().script(item);
    }
    json::Ordered account() { return t.ok("get_music_account_state"); }
};

TEST_F(OversizedToken, ALoginWithOneStoresNothing) {
    const std::string just_over(services::kMaxTokenBytes + 1, 'b');
    // A token of 7 MiB, below the reply limit.
    const json::Ordered huge_fill = {{"mark", "@token@"}, {"bytes", std::size_t{7} * 1024 * 1024}, {"char", "a"}};
    const std::pair<json::Ordered, json::Ordered> cases[] = {
        {{{"access_token", "@token@"}}, huge_fill},
        {{{"access_token", just_over}}, nullptr},
        {{{"access_token", "fine"}, {"refresh_token", just_over}, {"scope", "all"}}, nullptr},
    };
    for (const auto& [data, fill] : cases) {
        script_login(data, fill);
        const std::string message = error_message(
            "login_music_account", {{"input", {{"email", "demo@quillora.test"}, {"password", "demo1234"}}}});
        EXPECT_TRUE(message.starts_with("登录失败: 服务端返回的 ")) << message.substr(0, 200);
        EXPECT_NE(message.find("超过了 " + std::to_string(services::kMaxTokenBytes) + " 字节的上限"), std::string::npos)
            << message.substr(0, 200);
        EXPECT_LT(message.size(), 200u);
        EXPECT_EQ(account(), json::Ordered::parse(R"({"loggedIn":false,"userName":null,"accessToken":null,)"
                                                  R"("expireAt":null,"scope":null})"));
    }
}

TEST_F(OversizedToken, OneAtTheLimitIsKept) {
    const std::string longest(services::kMaxTokenBytes, 'c');
    script_login({{"access_token", longest}, {"refresh_token", longest}});
    log_in();
    EXPECT_EQ(account()["accessToken"], longest);
}

// A token written some other way (the configuration commands take any value) fails each call
// at once with what is wrong, sends nothing and is not tried again.
TEST_F(OversizedToken, OneStoredAnotherWayIsNeverSent) {
    db::upsert_config_value(*t.state, "music_account_access_token", std::string(std::size_t{7} * 1024 * 1024, 'a'));
    const std::string message = error_message("list_music_playlists", json::Ordered::object());
    EXPECT_NE(message.find("the HTTP header value for Authorization has 7340039 bytes, more than the limit of 8192 "
                           "bytes"),
              std::string::npos)
        << message.substr(0, 300);
    EXPECT_EQ(message.find("Out of memory"), std::string::npos);
    EXPECT_TRUE(t.sleeps.empty()) << t.sleeps.size() << " retries";
    EXPECT_TRUE(dev().requests().empty());
}

}  // namespace
