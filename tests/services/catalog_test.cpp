// The catalog list rows, the ranking-list songs and the new songs, through the real command
// table and against the development service: the requests they send (paths, queries, token),
// the replies they read (plain and paged), and what the page receives.

#include <gtest/gtest.h>

#include "database/config_table.hpp"
#include "services/catalog.hpp"
#include "support/dev_service.hpp"

using namespace quillora;
using commands::Reply;
using quillora::testing_support::DevService;
using quillora::testing_support::TestApp;

namespace {

// Fixture for the catalog tests: gtest builds a new instance per test, so each test gets its own
// TestApp talking to the development service at endpoint(), and reads back what that service
// recorded through dev().
class Catalog : public quillora::testing_support::DevServiceTest {
protected:
    TestApp t{nullptr, endpoint()};

    // Writes the access token under the config key the catalog requests read it from; an empty
    // text is stored as well, and TheTokenGoesAlongOnlyWhenOneIsStored shows that it then sends no
    // Authorization header.
    void store_token(const std::string& token) {
        db::upsert_config_value(*t.state, "music_account_access_token", token);
    }
    // Collects the target (path plus encoded query) of each recorded request in the order they
    // arrived, so a test can compare the exact URLs sent.
    static std::vector<std::string> targets() {
        std::vector<std::string> out;
        for (const auto& r : dev().requests()) out.push_back(r["target"]);
        return out;
    }
    static std::string error(const std::string& code, const std::string& message) {
        return json::Ordered{{"code", code}, {"message", message}}.dump();
    }
};

// ---- requests ---------------------------------------------------------------------------------

struct RequestCase {
    // Becomes the test name through the name generator given to INSTANTIATE_TEST_SUITE_P, so it
    // must be unique and hold only letters, digits and underscores.
    std::string label;
    std::string command;
    json::Ordered args;
    // The one request target expected, with the query keys in the order the command writes them.
    std::string target;
};

// Joins the fixture with a RequestCase parameter so one test body runs over the whole table below.
class CatalogRequest : public Catalog, public testing::WithParamInterface<RequestCase> {};

// Each command must answer Ok and cause exactly one GET whose target matches the case; a failing
// Ok check prints the reply body.
TEST_P(CatalogRequest, SendsOneGetWithTheQueryInOrder) {
    const RequestCase& c = GetParam();
    const Reply reply = t.call(c.command, c.args);
    EXPECT_EQ(reply.kind, Reply::Kind::Ok) << reply.body;
    // Comparing whole vectors checks the count (one request) and the target at once.
    EXPECT_EQ(targets(), std::vector<std::string>{c.target});
}

// Worked cases: list_by_category with only a category gets pageNum=1 and pageSize=20, and null
// paging values count as absent; UTF-8 text is percent-encoded and a space becomes '+'; -1, 0 and
// -5 are sent unchanged; an empty or null area drops the query entirely, but " " is kept as
// area=+; rankId becomes one path segment, with '.', '/', '?', '=' and '#' percent-encoded, so
// "../x?y=1#z" cannot climb out of listRankSongs or add a query.
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogRequest,
    testing::Values(
        RequestCase{"categories", "list_categories", json::Ordered::object(), "/app/music/playlist/listCategories"},
        RequestCase{"ranks", "list_ranks", json::Ordered::object(), "/app/music/rank/listRanks"},
        RequestCase{"by_category_defaults",
                    "list_by_category",
                    {{"category", "pop"}},
                    "/app/music/playlist/listByCategory?category=pop&pageNum=1&pageSize=20"},
        RequestCase{"by_category_nulls_are_defaults",
                    "list_by_category",
                    {{"category", "pop"}, {"pageNum", nullptr}, {"pageSize", nullptr}},
                    "/app/music/playlist/listByCategory?category=pop&pageNum=1&pageSize=20"},
        RequestCase{"by_category_chinese_and_blank",
                    "list_by_category",
                    {{"category", "流行 乐"}, {"pageNum", 2}},
                    "/app/music/playlist/listByCategory?category=%E6%B5%81%E8%A1%8C+%E4%B9%90&pageNum=2&pageSize=20"},
        RequestCase{"by_category_empty_category",
                    "list_by_category",
                    {{"category", ""}},
                    "/app/music/playlist/listByCategory?category=&pageNum=1&pageSize=20"},
        RequestCase{"public_unchecked_numbers",
                    "list_public_playlists",
                    {{"pageNum", -1}, {"pageSize", 0}},
                    "/app/music/playlist/listPublicPlaylists?pageNum=-1&pageSize=0"},
        RequestCase{"public_defaults", "list_public_playlists", json::Ordered::object(),
                    "/app/music/playlist/listPublicPlaylists?pageNum=1&pageSize=20"},
        RequestCase{"artists_no_area", "list_artists", json::Ordered::object(), "/app/music/artist/listArtists"},
        RequestCase{"artists_null_area", "list_artists", {{"area", nullptr}}, "/app/music/artist/listArtists"},
        RequestCase{"artists_empty_area", "list_artists", {{"area", ""}}, "/app/music/artist/listArtists"},
        RequestCase{"artists_blank_area", "list_artists", {{"area", " "}}, "/app/music/artist/listArtists?area=+"},
        RequestCase{"rank_songs", "list_rank_songs", {{"rankId", "7"}}, "/app/music/rank/listRankSongs/7"},
        RequestCase{"rank_songs_empty_id", "list_rank_songs", {{"rankId", ""}}, "/app/music/rank/listRankSongs/"},
        RequestCase{"rank_songs_id_stays_one_segment",
                    "list_rank_songs",
                    {{"rankId", "../x?y=1#z"}},
                    "/app/music/rank/listRankSongs/%2E%2E%2Fx%3Fy%3D1%23z"},
        RequestCase{"new_songs_default", "list_new_cloud_tracks", json::Ordered::object(),
                    "/app/music/song/listNewSongs?limit=20"},
        RequestCase{"new_songs_zero", "list_new_cloud_tracks", {{"limit", 0}}, "/app/music/song/listNewSongs?limit=0"},
        RequestCase{
            "new_songs_negative", "list_new_cloud_tracks", {{"limit", -5}}, "/app/music/song/listNewSongs?limit=-5"}),
    [](const testing::TestParamInfo<RequestCase>& info) { return info.param.label; });

// A call the command table refuses on argument types; text is only the start of the expected reply
// body.
struct RefusedCase {
    std::string label;
    std::string command;
    json::Ordered args;
    std::string text;
};

class CatalogRefusal : public Catalog, public testing::WithParamInterface<RefusedCase> {};

// The empty request list proves that validation runs before any network request is made.
TEST_P(CatalogRefusal, RefusesBeforeAnyRequest) {
    const Reply reply = t.call(GetParam().command, GetParam().args);
    EXPECT_EQ(reply.kind, Reply::Kind::Refused);
    // substr keeps at most text.size() characters, so a shorter body is compared whole and fails
    // rather than throwing.
    EXPECT_EQ(reply.body.substr(0, GetParam().text.size()), GetParam().text) << reply.body;
    EXPECT_TRUE(dev().requests().empty());
}

// Cases: texts where numbers are expected ("1", "20"), 2.5 where an integer is expected, and
// numbers where texts are expected; category_first shows that a missing category is reported
// before the malformed pageNum, because the first argument checked is the one named.
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogRefusal,
    testing::Values(RefusedCase{"page_as_text",
                                "list_public_playlists",
                                {{"pageNum", "1"}},
                                "invalid args `pageNum` for command `list_public_playlists`"},
                    RefusedCase{"page_fraction",
                                "list_by_category",
                                {{"category", "pop"}, {"pageSize", 2.5}},
                                "invalid args `pageSize` for command `list_by_category`"},
                    RefusedCase{"category_first",
                                "list_by_category",
                                {{"pageNum", "x"}},
                                "invalid args `category` for command `list_by_category`"},
                    RefusedCase{
                        "area_number", "list_artists", {{"area", 3}}, "invalid args `area` for command `list_artists`"},
                    RefusedCase{"rank_id_number",
                                "list_rank_songs",
                                {{"rankId", 7}},
                                "invalid args `rankId` for command `list_rank_songs`"},
                    RefusedCase{"limit_as_text",
                                "list_new_cloud_tracks",
                                {{"limit", "20"}},
                                "invalid args `limit` for command `list_new_cloud_tracks`"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.label; });

// Three calls in order: no token stored, an empty token stored, then "tok-9"; only the last may
// carry a bearer header.
TEST_F(Catalog, TheTokenGoesAlongOnlyWhenOneIsStored) {
    (void)t.ok("list_ranks");
    store_token("");
    (void)t.ok("list_ranks");
    store_token("tok-9");
    (void)t.ok("list_new_cloud_tracks");
    auto requests = dev().requests();
    // ASSERT stops the test before requests[2] is indexed if the count differs.
    ASSERT_EQ(requests.size(), 3u);
    // header() returns an optional; EXPECT_FALSE checks that the header is absent, not that it is
    // empty.
    EXPECT_FALSE(DevService::header(requests[0], "Authorization"));
    EXPECT_FALSE(DevService::header(requests[1], "Authorization"));
    EXPECT_EQ(DevService::header(requests[2], "Authorization"), "Bearer tok-9");
}

// ---- replies ----------------------------------------------------------------------------------

TEST_F(Catalog, DevelopmentCatalogReachesThePageInBothReplyForms) {
    // Plain array: the first category has every key, the third lacks remark and gets null.
    auto categories = t.ok("list_categories");
    ASSERT_EQ(categories.size(), 3u);
    // The dump shows the keys in the fixed order dictLabel, dictValue, isDefault, remark, with the
    // missing remark written out as null rather than left out.
    EXPECT_EQ(categories[2].dump(), R"({"dictLabel":"Chill","dictValue":"chill","isDefault":"N","remark":null})");
    // Page form, numeric ids and counts written as texts.
    auto playlists = t.ok("list_public_playlists");
    ASSERT_EQ(playlists.size(), 20u);  // the first page of the development catalog
    EXPECT_EQ(playlists[0]["id"], "501");
    EXPECT_EQ(playlists[0]["songCount"], "3");
    EXPECT_EQ(playlists[1]["id"], "502");
    // A missing userId reaches the page as null.
    EXPECT_EQ(playlists[2]["userId"], nullptr);
    // Only one development playlist has the rock category.
    auto rock = t.ok("list_by_category", {{"category", "rock"}});
    ASSERT_EQ(rock.size(), 1u);
    EXPECT_EQ(rock[0]["name"], "Road Trip");
    // The area filter is sent as UTF-8 text; the dump shows every artist key present in order, the
    // id as text and the absent ones null.
    auto western = t.ok("list_artists", {{"area", "欧美"}});
    ASSERT_EQ(western.size(), 2u);
    EXPECT_EQ(
        western[0].dump(),
        R"({"id":"13","name":"Nova Lane","avatar":null,"area":"欧美","introduction":"Indie pop duo","status":null,"createTime":null})");
    auto ranks = t.ok("list_ranks");
    ASSERT_EQ(ranks.size(), 2u);
    // sortOrder is turned into text like the ids.
    EXPECT_EQ(ranks[0]["sortOrder"], "1");
    EXPECT_EQ(ranks[1]["sortOrder"], "2");
}

// Rank songs become candidates: the audio URL is made absolute against the service address, the
// cover is not, and lyrics are dropped.
TEST_F(Catalog, SongsAreCandidatesWithJoinedAudioAndParsedDurations) {
    auto songs = t.ok("list_rank_songs", {{"rankId", "1"}});
    ASSERT_EQ(songs.size(), 4u);
    // Even positions: numeric id, relative audio, seconds; odd ones: text id, absolute audio, "m:ss".
    EXPECT_EQ(songs[0]["id"], "1001");
    // The relative audio path is joined to dev().url(); the odd-position song shows that an
    // already absolute address comes out with the same form.
    EXPECT_EQ(songs[0]["audioUrl"], dev().url() + "/resource/audio/1001.wav");
    EXPECT_EQ(songs[0]["duration"], 3);
    EXPECT_EQ(songs[1]["id"], "1002");
    EXPECT_EQ(songs[1]["audioUrl"], dev().url() + "/resource/audio/1002.wav");
    EXPECT_EQ(songs[1]["duration"], 4);
    EXPECT_EQ(songs[0]["coverUrl"], "/resource/cover/1001.jpg");  // covers stay relative
    // No key or value containing "lyric" survives anywhere in the candidate.
    EXPECT_EQ(songs[0].dump().find("lyric"), std::string::npos);
    // limit 2 returns two songs, the newest (1006) first.
    auto newest = t.ok("list_new_cloud_tracks", {{"limit", 2}});
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest[0]["id"], "1006");
}

struct ReplyCase {
    std::string label;
    std::string command;
    json::Ordered args;
    // The path the scripted reply is bound to; it has no query, so it matches requests such as
    // listNewSongs?limit=20.
    std::string path;
    int status;
    std::string body;
    std::string expected;  // the JSON result, or the ErrorPayload
};

class CatalogReply : public Catalog, public testing::WithParamInterface<ReplyCase> {};

// Scripts one reply for the case's path, runs the command and compares the whole reply body, so
// results and ErrorPayload texts are checked byte for byte.
TEST_P(CatalogReply, ReadsTheReplyOnceAndAnswers) {
    const ReplyCase& c = GetParam();
    dev().script({{"path", c.path}, {"status", c.status}, {"body", c.body}});
    const Reply reply = t.call(c.command, c.args);
    std::string expected = c.expected;  // "BASE" stands for the service's address
    // Only the first occurrence is replaced, so each expected text may hold the address at most
    // once; 4 is the length of "BASE".
    if (auto at = expected.find("BASE"); at != std::string::npos) expected.replace(at, 4, dev().url());
    EXPECT_EQ(reply.body, expected);
    EXPECT_EQ(dev().requests().size(), 1u);  // nothing is retried
}

// The name keeps its surrounding spaces, and "1:02:03" parses as 1*3600 + 2*60 + 3 = 3723 seconds.
const std::string kSong = R"({"id":3,"name":"  歌  ","audioUrl":"/a.mp3","duration":"1:02:03"})";
// A name of only a space and a tab counts as blank, so this song is dropped from the result.
const std::string kBlank = R"({"id":4,"name":" \t","audioUrl":"/b.mp3"})";

// Cases: total and pages next to records are ignored and an empty record gives all-null fields; a
// code other than 200 becomes INTERNAL with msg, or with the code number when msg is absent, even
// if data is there; null data is an error; an HTTP 500 body of 250 characters is cut to its first
// 200; a failed parse reports both the plain-array and the paged error; blank-named songs are
// dropped with order kept, leaving [] when none remain; isFavorited must be a boolean.
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogReply,
    testing::Values(
        ReplyCase{"empty_array", "list_ranks", json::Ordered::object(), "/app/music/rank/listRanks", 200,
                  R"({"code":200,"data":[]})", "[]"},
        ReplyCase{
            "page_with_extra_keys", "list_ranks", json::Ordered::object(), "/app/music/rank/listRanks", 200,
            R"({"code":200,"data":{"total":9,"records":[{"id":1},{}],"pages":{"x":1}}})",
            R"([{"id":"1","rankType":null,"rankName":null,"description":null,"coverUrl":null,"updateCycle":null,"sortOrder":null,"status":null,"createTime":null},{"id":null,"rankType":null,"rankName":null,"description":null,"coverUrl":null,"updateCycle":null,"sortOrder":null,"status":null,"createTime":null}])"},
        ReplyCase{"code_with_msg", "list_categories", json::Ordered::object(), "/app/music/playlist/listCategories",
                  200, R"({"code":500,"msg":"服务繁忙","data":[]})", R"({"code":"INTERNAL","message":"服务繁忙"})"},
        ReplyCase{"code_without_msg", "list_categories", json::Ordered::object(), "/app/music/playlist/listCategories",
                  200, R"({"code":401,"data":[]})", R"({"code":"INTERNAL","message":"服务端返回错误状态: 401"})"},
        ReplyCase{"missing_data", "list_artists", json::Ordered::object(), "/app/music/artist/listArtists", 200,
                  R"({"code":200,"data":null})", R"({"code":"INTERNAL","message":"服务端响应缺少 data"})"},
        ReplyCase{"status_500_cut", "list_artists", json::Ordered::object(), "/app/music/artist/listArtists", 500,
                  std::string(250, 'e'),
                  R"({"code":"INTERNAL","message":"HTTP 500 Internal Server Error: )" + std::string(200, 'e') + "\"}"},
        ReplyCase{"status_502_songs",
                  "list_rank_songs",
                  {{"rankId", "1"}},
                  "/app/music/rank/listRankSongs/1",
                  502,
                  "bad",
                  R"({"code":"INTERNAL","message":"HTTP 502 Bad Gateway: bad"})"},
        ReplyCase{
            "artist_without_name", "list_artists", json::Ordered::object(), "/app/music/artist/listArtists", 200,
            R"({"code":200,"data":[{"id":1}]})",
            R"({"code":"INTERNAL","message":"解析 artists 失败: 非分页错误=missing field `name` at line 1 column 28, 分页错误=invalid type: map, expected a sequence at line 1 column 28"})"},
        ReplyCase{
            "songs_blank_names_dropped_order_kept", "list_new_cloud_tracks", json::Ordered::object(),
            "/app/music/song/listNewSongs", 200, R"({"code":200,"data":[)" + kBlank + "," + kSong + "," + kBlank + "]}",
            R"([{"id":"3","name":"  歌  ","artistName":null,"album":null,"duration":3723,"coverUrl":null,"audioUrl":")" +
                std::string("BASE") + R"(/a.mp3"}])"},
        ReplyCase{"songs_only_blank_names",
                  "list_rank_songs",
                  {{"rankId", "2"}},
                  "/app/music/rank/listRankSongs/2",
                  200,
                  R"({"code":200,"data":{"records":[)" + kBlank + "]}}",
                  "[]"},
        ReplyCase{
            "song_favorited_number", "list_new_cloud_tracks", json::Ordered::object(), "/app/music/song/listNewSongs",
            200, R"({"code":200,"data":[{"name":"a","isFavorited":1}]})",
            R"({"code":"INTERNAL","message":"解析 newSongs 失败: 非分页错误=invalid type: integer `1`, expected a boolean at line 1 column 47, 分页错误=invalid type: map, expected a sequence at line 1 column 48"})"},
        ReplyCase{"songs_bad_code_not_paged",
                  "list_rank_songs",
                  {{"rankId", "1"}},
                  "/app/music/rank/listRankSongs/1",
                  200,
                  R"({"code":500,"msg":"","data":[]})",
                  R"({"code":"INTERNAL","message":""})"}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return info.param.label; });

}  // namespace
