// Search and the hot list of online songs, preparing a candidate as a stored track and caching
// its audio, through the real command table and against the development service. Waits are
// recorded by the injected sleeper; nothing sleeps.

#include <gtest/gtest.h>

#include "database/config_table.hpp"
#include "database/track_table.hpp"
#include "services/online_songs.hpp"
#include "support/dev_service.hpp"

using namespace quillora;
using commands::Reply;
using quillora::testing_support::DevService;
using quillora::testing_support::TestApp;
using std::chrono::milliseconds;

namespace {

class OnlineSongs : public quillora::testing_support::DevServiceTest {
protected:
    TestApp t{nullptr, endpoint()};

    std::vector<std::string> traces() {
        std::lock_guard guard(t.mutex);
        return t.traces;
    }
    std::vector<milliseconds> sleeps() {
        std::lock_guard guard(t.mutex);
        return t.sleeps;
    }
    static std::vector<std::string> targets() {
        std::vector<std::string> out;
        for (const auto& r : dev().requests()) out.push_back(r["target"]);
        return out;
    }
    static std::string error(const std::string& code, const std::string& message) {
        return json::Ordered{{"code", code}, {"message", message}}.dump();
    }
};

// ---- search ----------------------------------------------------------------------------------

TEST_F(OnlineSongs, BlankKeywordAnswersEmptyWithoutAnyRequest) {
    EXPECT_EQ(t.ok("search_cloud_tracks", {{"keyword", " \t\u3000"}}).dump(), "[]");
    EXPECT_TRUE(dev().requests().empty());
    EXPECT_TRUE(traces().empty());
}

TEST_F(OnlineSongs, SearchSendsTheTrimmedKeywordAnonymouslyAndTraces) {
    db::upsert_config_value(*t.state, "music_account_access_token", "tok");
    auto songs = t.ok("search_cloud_tracks", {{"keyword", "  春日 "}});
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(songs[0]["name"], "春日序曲");
    EXPECT_EQ(songs[0]["audioUrl"], dev().url() + "/resource/audio/1001.wav");
    auto requests = dev().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["target"], "/app/music/song/searchSongs?keyword=%E6%98%A5%E6%97%A5");
    EXPECT_FALSE(DevService::header(requests[0], "Authorization"));
    const auto lines = traces();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[search] GET " + dev().url() + "/app/music/song/searchSongs?keyword=...");
    EXPECT_EQ(lines[1].substr(0, 20), "[search] RESP 200 OK");
    EXPECT_TRUE(lines[1].ends_with(" bytes"));
}

TEST_F(OnlineSongs, ServerErrorsAreRetriedAfterOneTwoAndFourSeconds) {
    dev().script(json::Ordered::array(
        {{{"path", "/app/music/song/searchSongs"}, {"status", 503}, {"body", "busy"}, {"times", 3}},
         {{"path", "/app/music/song/searchSongs"}, {"body", R"({"code":200,"data":[{"name":"x"}]})"}}}));
    auto songs = t.ok("search_cloud_tracks", {{"keyword", "x"}});
    ASSERT_EQ(songs.size(), 1u);
    EXPECT_EQ(dev().requests().size(), 4u);
    EXPECT_EQ(sleeps(), (std::vector<milliseconds>{milliseconds(1000), milliseconds(2000), milliseconds(4000)}));
    const auto lines = traces();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "[retry] search HTTP 503 Service Unavailable, 1s 后重试");
    EXPECT_EQ(lines[5], "[retry] search HTTP 503 Service Unavailable, 4s 后重试");
    EXPECT_EQ(lines[7], "[search] RESP 200 OK: 34 bytes");
}

TEST_F(OnlineSongs, TheFourthServerErrorIsTheAnswer) {
    dev().script({{"path", "/app/music/song/searchSongs"}, {"status", 500}, {"body", "down 4"}, {"times", 5}});
    EXPECT_EQ(t.call("search_cloud_tracks", {{"keyword", "x"}}).body,
              error("INTERNAL", "HTTP 500 Internal Server Error: down 4"));
    EXPECT_EQ(dev().requests().size(), 4u);
    EXPECT_EQ(sleeps().size(), 3u);
}

TEST_F(OnlineSongs, ClientErrorsAndEnvelopeErrorsAreNotRetried) {
    dev().script({{"path", "/app/music/song/searchSongs"}, {"status", 404}, {"body", "nope"}});
    EXPECT_EQ(t.call("search_cloud_tracks", {{"keyword", "x"}}).body, error("INTERNAL", "HTTP 404 Not Found: nope"));
    dev().script({{"path", "/app/music/song/searchSongs"}, {"body", R"({"code":500,"msg":"维护中","data":[]})"}});
    EXPECT_EQ(t.call("search_cloud_tracks", {{"keyword", "x"}}).body, error("INTERNAL", "维护中"));
    EXPECT_EQ(dev().requests().size(), 2u);
    EXPECT_TRUE(sleeps().empty());
}

TEST_F(OnlineSongs, ARefusedConnectionIsTriedFourTimes) {
    TestApp t{nullptr, unreachable()};
    const Reply reply = t.call("search_cloud_tracks", {{"keyword", "x"}});
    EXPECT_EQ(reply.kind, Reply::Kind::Error);
    EXPECT_NE(reply.body.find(R"("code":"HTTP_ERROR")"), std::string::npos) << reply.body;
    std::lock_guard guard(t.mutex);
    EXPECT_EQ(t.sleeps, (std::vector<milliseconds>{milliseconds(1000), milliseconds(2000), milliseconds(4000)}));
    ASSERT_EQ(t.traces.size(), 7u);  // four GET lines and three retry lines
    EXPECT_TRUE(t.traces[1].starts_with("[retry] search 网络错误, 1s 后重试: HTTP 错误: ")) << t.traces[1];
}

// ---- hot list ----------------------------------------------------------------------------------

TEST_F(OnlineSongs, HotListSendsTheLimitUncheckedAndTraces) {
    auto hot = t.ok("list_hot_cloud_tracks");
    EXPECT_EQ(hot.size(), 6u);  // the development catalog, in page form
    (void)t.ok("list_hot_cloud_tracks", {{"limit", nullptr}});
    (void)t.ok("list_hot_cloud_tracks", {{"limit", 0}});
    (void)t.ok("list_hot_cloud_tracks", {{"limit", -1}});
    EXPECT_EQ(targets(), (std::vector<std::string>{
                             "/app/music/song/listHotSongs?limit=50", "/app/music/song/listHotSongs?limit=50",
                             "/app/music/song/listHotSongs?limit=0", "/app/music/song/listHotSongs?limit=-1"}));
    EXPECT_EQ(traces().front(), "[hots] GET " + dev().url() + "/app/music/song/listHotSongs?limit=50");
    for (const json::Ordered& limit : {json::Ordered(2.5), json::Ordered("20")})
        EXPECT_EQ(t.call("list_hot_cloud_tracks", {{"limit", limit}}).kind, Reply::Kind::Refused);
    EXPECT_EQ(dev().requests().size(), 4u);
}

TEST_F(OnlineSongs, HotListIsNotRetried) {
    dev().script({{"path", "/app/music/song/listHotSongs"}, {"status", 503}, {"body", "busy"}});
    EXPECT_EQ(t.call("list_hot_cloud_tracks").body, error("INTERNAL", "HTTP 503 Service Unavailable: busy"));
    EXPECT_EQ(dev().requests().size(), 1u);
    EXPECT_EQ(traces().size(), 1u);  // no RESP line outside 2xx
}

// ---- the three reply forms ---------------------------------------------------------------------

struct FormCase {
    std::string label;
    std::string command;
    std::string body;
    std::string expected;  // the JSON result, or the ErrorPayload
};

class SongReplyForm : public OnlineSongs, public testing::WithParamInterface<FormCase> {};

TEST_P(SongReplyForm, ReadsTheFirstFormThatFits) {
    const FormCase& c = GetParam();
    const std::string path =
        c.command == "search_cloud_tracks" ? "/app/music/song/searchSongs" : "/app/music/song/listHotSongs";
    dev().script({{"path", path}, {"body", c.body}});
    const Reply reply = t.call(c.command, {{"keyword", "k"}});
    std::string expected = c.expected;  // "BASE" stands for the service's address
    if (auto at = expected.find("BASE"); at != std::string::npos) expected.replace(at, 4, dev().url());
    EXPECT_EQ(reply.body, expected);
}

const std::string kOne = R"([{"id":7,"name":"a","audioUrl":"/a.mp3","duration":"3:30"},{"name":"  "}])";
const std::string kOneOut =
    R"([{"id":"7","name":"a","artistName":null,"album":null,"duration":210,"coverUrl":null,"audioUrl":"BASE/a.mp3"}])";
const std::string kLong = std::string(499, 'x') + "é" + std::string(20, 'y');  // é crosses byte 500

INSTANTIATE_TEST_SUITE_P(
    Table, SongReplyForm,
    testing::Values(
        FormCase{"plain", "search_cloud_tracks", R"({"code":200,"data":)" + kOne + "}", kOneOut},
        FormCase{"paged", "search_cloud_tracks", R"({"code":200,"data":{"total":1,"records":)" + kOne + "}}", kOneOut},
        FormCase{"bare_array", "list_hot_cloud_tracks", kOne, kOneOut},
        FormCase{"code_without_msg", "list_hot_cloud_tracks", R"({"code":403,"data":{"records":[]}})",
                 R"({"code":"INTERNAL","message":"服务端返回错误状态: 403"})"},
        FormCase{"no_data", "search_cloud_tracks", R"({"code":200})",
                 R"({"code":"INTERNAL","message":"服务端响应缺少 data"})"},
        FormCase{
            "favorited_number", "search_cloud_tracks", R"({"code":200,"data":[{"name":"a","isFavorited":1}]})",
            R"({"code":"INTERNAL","message":"搜索响应解析失败: {\"code\":200,\"data\":[{\"name\":\"a\",\"isFavorited\":1}]}"})"},
        FormCase{"search_not_json_long", "search_cloud_tracks", kLong,
                 R"({"code":"INTERNAL","message":"搜索响应解析失败: )" + std::string(499, 'x') + "...\"}"},
        FormCase{"search_empty", "search_cloud_tracks", "",
                 R"({"code":"INTERNAL","message":"搜索响应解析失败: empty"})"},
        FormCase{"hot_not_json_long", "list_hot_cloud_tracks", kLong,
                 R"({"code":"INTERNAL","message":"热门歌曲解析失败: )" + std::string(499, 'x') + "\"}"},
        FormCase{"hot_empty", "list_hot_cloud_tracks", "", R"({"code":"INTERNAL","message":"热门歌曲解析失败: "})"}),
    [](const testing::TestParamInfo<FormCase>& info) { return info.param.label; });

// ---- preparing ---------------------------------------------------------------------------------

class Prepare : public OnlineSongs {
protected:
    static json::Ordered candidate(const std::string& name, const std::string& audio,
                                   const json::Ordered& artist = nullptr) {
        return {{"name", name},        {"artistName", artist}, {"album", nullptr},
                {"duration", nullptr}, {"coverUrl", nullptr},  {"audioUrl", audio}};
    }
    void script_song(const json::Ordered& song, int status = 200) {
        dev().script({{"path", "/app/music/song/getOrAddSong"},
                      {"status", status},
                      {"body", json::Ordered{{"code", 200}, {"msg", "ok"}, {"data", song}}}});
    }
    std::size_t track_rows() {
        return t.state->with([](db::Connection& conn) {
            db::Statement stmt(conn, "SELECT COUNT(*) FROM music_tracks");
            stmt.step();
            return static_cast<std::size_t>(stmt.integer(0));
        });
    }
};

TEST_F(Prepare, AServiceSongIsStoredOnceUnderItsCloudId) {
    auto songs = t.ok("search_cloud_tracks", {{"keyword", "夜空"}});
    ASSERT_EQ(songs.size(), 1u);
    // The development service sends this song with an absolute address; it goes back relative.
    json::Ordered first = t.ok("prepare_cloud_track", {{"candidate", songs[0]}});
    EXPECT_EQ(first["id"], "cloud:1002");
    EXPECT_EQ(first["source"], "cloud");
    EXPECT_EQ(first["remoteId"], "1002");
    EXPECT_EQ(first["title"], "夜空中的灯塔");
    EXPECT_EQ(first["duration"], 4);
    EXPECT_EQ(first["audioUrl"], dev().url() + "/resource/audio/1002.wav");
    EXPECT_EQ(first["coverUrl"], "/resource/cover/1002.jpg");
    EXPECT_EQ(first["isFavorited"], false);
    auto requests = dev().requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["body"],
              R"({"name":"夜空中的灯塔","artistName":"林晓","audioUrl":"/resource/audio/1002.wav"})");
    EXPECT_EQ(DevService::header(requests[1], "Content-Type"), "application/json");
    EXPECT_FALSE(DevService::header(requests[1], "Authorization"));

    // The second prepare writes the reply's values again, the favourite mark included.
    script_song(
        {{"id", 1002}, {"name", "夜空中的灯塔"}, {"audioUrl", "/resource/audio/1002.wav"}, {"isFavorited", true}});
    json::Ordered second = t.ok("prepare_cloud_track", {{"candidate", songs[0]}});
    EXPECT_EQ(second["id"], "cloud:1002");
    EXPECT_EQ(second["isFavorited"], true);
    EXPECT_EQ(second["album"], nullptr);
    EXPECT_EQ(track_rows(), 1u);
}

TEST_F(Prepare, TheRequestBodyTrimsAndLeavesOutABlankArtist) {
    for (const json::Ordered& artist : {json::Ordered(nullptr), json::Ordered("  ")}) {
        script_song({{"id", "s1"}, {"name", "a"}, {"audioUrl", "http://cdn.example/a.mp3"}});
        (void)t.ok("prepare_cloud_track",
                   {{"candidate", candidate(" a ", dev().url() + "//" + dev().url() + "/x.mp3 ", artist)}});
    }
    script_song({{"id", "s1"}, {"name", "a"}, {"audioUrl", "http://cdn.example/a.mp3"}});
    (void)t.ok("prepare_cloud_track", {{"candidate", candidate("a", "https://other.example/y.mp3", " 某人 ")}});
    auto requests = dev().requests();
    ASSERT_EQ(requests.size(), 3u);
    // Leading copies of the base address go, one at a time: the second one follows a "/".
    EXPECT_EQ(requests[0]["body"], R"({"name":"a","audioUrl":"//)" + dev().url() + R"(/x.mp3"})");
    EXPECT_EQ(requests[1]["body"], requests[0]["body"]);
    EXPECT_EQ(requests[2]["body"], R"({"name":"a","artistName":"某人","audioUrl":"https://other.example/y.mp3"})");
    EXPECT_EQ(traces().front(), "[prepare] REQUEST: " + requests[0]["body"].get<std::string>() + " -> " + dev().url() +
                                    "/app/music/song/getOrAddSong");
}

TEST_F(Prepare, ASongWithoutIdIsStoredUnderItsAudioAddress) {
    script_song({{"name", " 无号 "}, {"audioUrl", "/files/p.mp3"}, {"duration", "2:05"}});
    json::Ordered track = t.ok("prepare_cloud_track", {{"candidate", candidate("无号", "/files/p.mp3")}});
    EXPECT_EQ(track["id"], "cloud:url:/files/p.mp3");
    EXPECT_EQ(track["remoteId"], nullptr);
    EXPECT_EQ(track["title"], " 无号 ");
    EXPECT_EQ(track["duration"], 125);
    EXPECT_EQ(track["audioUrl"], dev().url() + "/files/p.mp3");
    EXPECT_EQ(track["localPath"], nullptr);
    EXPECT_EQ(track["isAvailable"], true);
}

TEST_F(Prepare, TheReplyBodyIsTracedOnlyBelowOneThousandBytes) {
    for (std::size_t size : {999u, 1000u}) {
        const std::string head = R"({"code":200,"msg":")";
        const std::string tail = R"(","data":{"id":1,"name":"a","audioUrl":"/a"}})";
        const std::string body = head + std::string(size - head.size() - tail.size(), 'm') + tail;
        dev().script({{"path", "/app/music/song/getOrAddSong"}, {"body", body}});
        (void)t.ok("prepare_cloud_track", {{"candidate", candidate("a", "/a")}});
        const auto lines = traces();
        EXPECT_EQ(lines[lines.size() - (size < 1000 ? 2 : 1)],
                  "[prepare] RESP 200 OK: " + std::to_string(size) + " bytes");
        EXPECT_EQ(lines.back() == "[prepare] body: " + body, size < 1000) << size;
    }
}

struct PrepareFailure {
    std::string label;
    json::Ordered candidate;
    int status;
    std::string body;  // empty: nothing is sent
    std::string expected;
};

class PrepareFails : public Prepare, public testing::WithParamInterface<PrepareFailure> {};

TEST_P(PrepareFails, AnswersTheErrorAndStoresNothing) {
    const PrepareFailure& c = GetParam();
    if (!c.body.empty())
        dev().script({{"path", "/app/music/song/getOrAddSong"}, {"status", c.status}, {"body", c.body}});
    EXPECT_EQ(t.call("prepare_cloud_track", {{"candidate", c.candidate}}).body, c.expected);
    EXPECT_EQ(dev().requests().size(), c.body.empty() ? 0u : 1u);
    EXPECT_EQ(track_rows(), 0u);
}

const std::string kNotJson = "<html>" + std::string(400, 'h');

INSTANTIATE_TEST_SUITE_P(
    Table, PrepareFails,
    testing::Values(
        PrepareFailure{"blank_name_first",
                       {{"name", " "}, {"audioUrl", " "}},
                       0,
                       "",
                       R"({"code":"INVALID_INPUT","message":"参数无效: 歌曲名称不能为空"})"},
        PrepareFailure{"blank_audio",
                       {{"name", "a"}, {"audioUrl", "\t"}},
                       0,
                       "",
                       R"({"code":"INVALID_INPUT","message":"参数无效: 音频链接不能为空"})"},
        PrepareFailure{
            "status_500_whole_body",
            {{"name", "a"}, {"audioUrl", "/a"}},
            500,
            std::string(300, 'e'),
            R"({"code":"INTERNAL","message":"HTTP 500 Internal Server Error: )" + std::string(300, 'e') + "\"}"},
        PrepareFailure{
            "not_json",
            {{"name", "a"}, {"audioUrl", "/a"}},
            200,
            kNotJson,
            R"({"code":"INTERNAL","message":"解析失败: syntax error while parsing value - invalid literal; last read: '<' at line 1 column 1 — )" +
                kNotJson.substr(0, 300) + "\"}"},
        PrepareFailure{"blank_reply_audio",
                       {{"name", "a"}, {"audioUrl", "/a"}},
                       200,
                       R"({"code":200,"data":{"id":1,"name":"a","audioUrl":"  "}})",
                       R"({"code":"INTERNAL","message":"服务端歌曲缺少 audioUrl"})"},
        PrepareFailure{"null_data",
                       {{"name", "a"}, {"audioUrl", "/a"}},
                       200,
                       R"({"code":200,"data":null})",
                       R"({"code":"INTERNAL","message":"服务端响应缺少 data"})"},
        PrepareFailure{"bad_code",
                       {{"name", "a"}, {"audioUrl", "/a"}},
                       200,
                       R"({"code":601,"msg":"歌曲已下架"})",
                       R"({"code":"INTERNAL","message":"歌曲已下架"})"}),
    [](const testing::TestParamInfo<PrepareFailure>& info) { return info.param.label; });

TEST_F(Prepare, AnUnreadableCandidateIsRefused) {
    const Reply reply =
        t.call("prepare_cloud_track", {{"candidate", {{"name", "a"}, {"audioUrl", "/a"}, {"duration", "3:00"}}}});
    EXPECT_EQ(reply.kind, Reply::Kind::Refused);
    EXPECT_TRUE(reply.body.starts_with("invalid args `candidate` for command `prepare_cloud_track`")) << reply.body;
    EXPECT_TRUE(dev().requests().empty());
}

}  // namespace
