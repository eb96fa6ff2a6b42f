// The user's collections through the real command table and against the development service:
// playlists and their songs, the playlist changes, the cover upload, the text import,
// favourites and the play history.

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <regex>

#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "services/collections.hpp"
#include "support/dev_service.hpp"

using namespace quillora;
using commands::Reply;
using quillora::testing_support::DevService;
using quillora::testing_support::TempDir;
using quillora::testing_support::TestApp;

namespace {

// Wraps data in the code/msg/data envelope with the success message text; code is a parameter, so
// tests can send a failing code with data.
json::Ordered envelope(int code, const json::Ordered& data) {
    return {{"code", code}, {"msg", "操作成功"}, {"data", data}};
}

// Fixture for the collection commands: each test gets a fresh TestApp on the development service
// and mostly logs in first, since every command checks the stored token.
class Collections : public quillora::testing_support::DevServiceTest {
protected:
    TestApp t{nullptr, endpoint()};

    // Logs in through the real command, which stores the token the later commands send; its /auth/
    // request is left out by sent().
    void login() {
        t.ok("login_music_account", {{"input", {{"email", "demo@quillora.test"}, {"password", "demo1234"}}}});
    }
    /// The requests after the login, without the test hooks'.
    json::Ordered sent() {
        json::Ordered out = json::Ordered::array();
        for (const auto& r : dev().requests()) {
            const std::string target = r["target"];
            // /__dev/ covers the service's inspection calls such as /__dev/uploads, and /auth/ the
            // login, so the result holds only the commands' own requests.
            if (target.starts_with("/__dev/") || target.starts_with("/auth/")) continue;
            out.push_back(r);
        }
        return out;
    }
    // Gives a null value instead of failing when nothing was sent, so callers may index it without
    // a size check.
    json::Ordered last() {
        auto all = sent();
        return all.empty() ? json::Ordered() : all.back();
    }
    /// The message of a failed call (with its code checked).
    std::string failure(const std::string& name, const json::Ordered& args, const std::string& code) {
        Reply reply = t.call(name, args);
        // EXPECT rather than ASSERT lets the calling test go on; the empty message returned below
        // then fails the caller's own comparison too.
        EXPECT_EQ(reply.kind, Reply::Kind::Error) << name << ": " << reply.body;
        if (reply.kind != Reply::Kind::Error) return {};
        auto payload = json::Ordered::parse(reply.body);
        EXPECT_EQ(payload["code"], code) << name << ": " << reply.body;
        return payload["message"];
    }
    // Scripts the reply for path with status 200 unless told otherwise; as the tests below use it,
    // a JSON string body such as "" or "not json" is answered as that raw text.
    void script(const std::string& path, const json::Ordered& body, int status = 200) {
        dev().script({{"path", path}, {"status", status}, {"body", body}});
    }
};

// ---- the rows --------------------------------------------------------------------------------

// ---- pure rules ------------------------------------------------------------------------------

TEST(CollectionRules, IdsArePercentEncodedAsOnePathSegment) {
    // '-', '_', '~' and alphanumerics stay, but '.' is encoded, so ".." becomes %2E%2E; '%' itself
    // is encoded ("%41" becomes "%2541"), so text that looks encoded is never decoded on the way;
    // spaces become %20, not '+'; an empty id stays empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"42", "42"},     {"", ""},           {"a/b", "a%2Fb"},    {"1?x=2#f", "1%3Fx%3D2%23f"},
        {"..", "%2E%2E"}, {" 7 ", "%207%20"}, {"歌", "%E6%AD%8C"}, {"a-b_c~d", "a-b_c~d"},
        {"%41", "%2541"}};
    for (const auto& [id, expected] : cases) EXPECT_EQ(services::encode_path_segment(id), expected) << id;
}

TEST(CollectionRules, TheUploadedFileNameIsTheLastNormalComponent) {
    // Trailing slashes and "." are skipped ("/tmp/dir/." gives "dir"), but ".." is not resolved:
    // "/tmp/.." falls back to "cover.png" like "/", "." and "".
    const std::vector<std::pair<std::string, std::string>> cases = {{"/tmp/cover.jpg", "cover.jpg"},
                                                                    {"/tmp/封面 图.png", "封面 图.png"},
                                                                    {"/tmp/dir/", "dir"},
                                                                    {"/tmp/dir/.", "dir"},
                                                                    {"/tmp/dir//", "dir"},
                                                                    {"name", "name"},
                                                                    {"/", "cover.png"},
                                                                    {"/tmp/..", "cover.png"},
                                                                    {".", "cover.png"},
                                                                    {"", "cover.png"},
                                                                    {"/tmp/no-extension", "no-extension"}};
    for (const auto& [path, expected] : cases) EXPECT_EQ(services::upload_file_name(path), expected) << path;
}

TEST(CollectionRules, FileNamesEscapeQuotesAndLineBreaksAsFormsDo) {
    // Only the double quote, CR and LF are escaped; '%', backslash and non-ASCII text pass through
    // unchanged.
    EXPECT_EQ(services::escape_form_file_name("a\"b\r\nc.png"), "a%22b%0D%0Ac.png");
    EXPECT_EQ(services::escape_form_file_name("100% 封面\\.png"), "100% 封面\\.png");
}

TEST(CollectionRules, TheFormHasOneFilePartWithoutAContentType) {
    // The layout is boundary line, disposition with name "file" and the escaped filename, one
    // blank line, the raw bytes (NUL and 0xff included) and CRLF, then the closing boundary; there
    // is no Content-Type line, and empty content leaves the blank line followed straight by CRLF.
    EXPECT_EQ(services::file_form_body("b1", "x\".png", std::string("\0\x01\xff", 3)),
              std::string("--b1\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x%22.png\"\r\n\r\n") +
                  std::string("\0\x01\xff", 3) + "\r\n--b1--\r\n");
    EXPECT_EQ(services::file_form_body("b2", "e", ""),
              "--b2\r\nContent-Disposition: form-data; name=\"file\"; filename=\"e\"\r\n\r\n\r\n--b2--\r\n");
}

// The directory and the missing path report the system error text, while the FIFO and /dev/zero
// are refused by file type; opening a FIFO with no writer would block and /dev/zero never ends, so
// this test would not finish if they were read.
TEST(CollectionRules, OnlyRegularFilesAreRead) {
    TempDir dir;
    const std::string fifo = dir.path() / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir.path().string(), "读取文件失败: Is a directory"},
        {(dir.path() / "missing").string(), "读取文件失败: No such file or directory"},
        {fifo, "读取文件失败: not a regular file"},
        {"/dev/zero", "读取文件失败: not a regular file"}};
    for (const auto& [path, prefix] : cases) {
        try {
            (void)services::read_regular_file(path);
            // Reached only if read_regular_file returned instead of throwing.
            ADD_FAILURE() << path;
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Custom);
            EXPECT_TRUE(e.detail().starts_with(prefix)) << e.detail();
        }
    }
    // The embedded NUL checks that the whole 4-byte file comes back, not text cut at the first
    // zero byte.
    std::ofstream(dir.path() / "f.bin", std::ios::binary) << std::string("ab\0c", 4);
    EXPECT_EQ(services::read_regular_file((dir.path() / "f.bin").string()), std::string("ab\0c", 4));
}

// ---- no token, no request ---------------------------------------------------------------------

TEST_F(Collections, EveryCommandNeedsAStoredTokenAndSendsNothingWithout) {
    // One call for each of the twelve commands; upload_playlist_cover names a file that does not
    // exist, so the token check must come before the file is read.
    const std::vector<std::pair<std::string, json::Ordered>> calls = {
        {"list_music_playlists", json::Ordered::object()},
        {"list_music_playlist_songs", {{"playlistId", "1"}}},
        {"add_playlist", {{"name", "x"}}},
        {"update_playlist", {{"id", "1"}, {"name", "x"}}},
        {"delete_playlist", {{"id", "1"}}},
        {"add_songs_to_playlist", {{"playlistId", "1"}, {"songIds", json::Ordered::array()}}},
        {"upload_playlist_cover", {{"filePath", "/no/such/file"}}},
        {"import_playlist_by_text", {{"playlistName", "x"}, {"songListText", "y"}}},
        {"list_music_favorites", json::Ordered::object()},
        {"toggle_music_favorite", {{"songId", "1"}}},
        {"record_music_play_history", {{"input", {{"songId", "1"}, {"playDuration", 3}}}}},
        {"list_music_play_histories", json::Ordered::object()},
    };
    for (const auto& [name, args] : calls)
        EXPECT_EQ(failure(name, args, "INVALID_INPUT"), "参数无效: 请先登录音乐账号") << name;
    // Neither the service nor the trace log sees anything when the token is missing.
    EXPECT_TRUE(sent().empty()) << sent().dump();
    EXPECT_TRUE(t.traces.empty());
}

// ---- playlists against the service's own state -------------------------------------------------

TEST_F(Collections, ManageAPlaylistAndItsSongs) {
    login();
    // A fresh login starts with no playlists in the service's state.
    EXPECT_EQ(t.ok("list_music_playlists"), json::Ordered::array());
    const std::string id = t.ok("add_playlist", {{"name", "新建歌单"}, {"userId", 7}});
    // The created id is the reply's data; the body carries name and userId as given.
    EXPECT_EQ(last()["body"], R"({"name":"新建歌单","userId":7})");
    EXPECT_EQ(DevService::header(last(), "Content-Type"), "application/json;charset=utf-8");
    (void)t.ok("add_playlist", {{"name", "第二"}, {"userId", nullptr}});
    EXPECT_EQ(last()["body"], R"({"name":"第二"})");

    // songIds are sent as given, repeats included; the listing below shows two entries, so the
    // service keeps the repeated 1002 once.
    EXPECT_EQ(t.ok("add_songs_to_playlist", {{"playlistId", id}, {"songIds", {"1002", "1001", "1002"}}}), nullptr);
    EXPECT_EQ(last()["body"], R"({"playlistId":")" + id + R"(","songIds":["1002","1001","1002"]})");
    auto songs = t.ok("list_music_playlist_songs", {{"playlistId", id}});
    EXPECT_EQ(last()["target"], "/app/music/playlistSong/listSongs/" + id);
    ASSERT_EQ(songs.size(), 2u);
    // The row id is the playlist id plus "-1", the duration stays the text "00:04", and the audio
    // URL stays relative, unlike the catalog songs.
    EXPECT_EQ(songs[0].dump(), json::Ordered({{"id", id + "-1"},
                                              {"songId", "1002"},
                                              {"songName", "夜空中的灯塔"},
                                              {"artistName", "林晓"},
                                              {"duration", "00:04"},
                                              {"coverUrl", nullptr},
                                              {"audioUrl", "/resource/audio/1002.wav"}})
                                   .dump());

    EXPECT_EQ(t.ok("update_playlist", {{"id", id}, {"name", "改名"}, {"coverUrl", "/c.png"}}), nullptr);
    EXPECT_EQ(last()["method"], "PUT");
    // The keys come out sorted (coverUrl, id, name), as in the add body, and a missing coverUrl is
    // left out rather than sent as null.
    EXPECT_EQ(last()["body"], R"({"coverUrl":"/c.png","id":")" + id + R"(","name":"改名"})");
    (void)t.ok("update_playlist", {{"id", id}, {"name", "改名"}});
    EXPECT_EQ(last()["body"], R"({"id":")" + id + R"(","name":"改名"})");

    auto lists = t.ok("list_music_playlists");
    ASSERT_EQ(lists.size(), 2u);
    // createTime is copied from the reply because its value comes from the service; songCount
    // stays a number and isPublic stays the text "0".
    EXPECT_EQ(lists[0].dump(), json::Ordered({{"id", id},
                                              {"name", "改名"},
                                              {"coverUrl", "/c.png"},
                                              {"songCount", 2},
                                              {"isPublic", "0"},
                                              {"createTime", lists[0]["createTime"]}})
                                   .dump());
    EXPECT_EQ(lists[1]["coverUrl"], nullptr);

    // Deleting uses the DELETE method with the id in the path, an empty body and no Content-Type
    // header.
    EXPECT_EQ(t.ok("delete_playlist", {{"id", id}}), nullptr);
    EXPECT_EQ(last()["method"], "DELETE");
    EXPECT_EQ(last()["target"], "/app/music/playlist/deletePlaylist/" + id);
    EXPECT_EQ(last()["body"], "");
    EXPECT_FALSE(DevService::header(last(), "Content-Type").has_value());
    EXPECT_EQ(t.ok("list_music_playlists").size(), 1u);
    // Every command request, reads and changes alike, carried a bearer token.
    for (const auto& r : sent())
        EXPECT_TRUE(DevService::header(r, "Authorization")->starts_with("Bearer ")) << r.dump();
}

TEST_F(Collections, IdsInPathsStayInTheirSegment) {
    login();
    // The whole id is one encoded segment, so the service looks for a playlist with that literal
    // id and reports it missing.
    const std::string refused = failure("delete_playlist", {{"id", "../../playlist/x?y=1"}}, "INTERNAL");
    EXPECT_EQ(refused, "歌单不存在");
    EXPECT_EQ(last()["target"], "/app/music/playlist/deletePlaylist/%2E%2E%2F%2E%2E%2Fplaylist%2Fx%3Fy%3D1");
    (void)failure("list_music_playlist_songs", {{"playlistId", "1/../2"}}, "INTERNAL");
    EXPECT_EQ(last()["target"], "/app/music/playlistSong/listSongs/1%2F%2E%2E%2F2");
}

TEST_F(Collections, ChangesRefusedInTheEnvelopeFail) {
    login();
    struct Case {
        std::string command, path;
        json::Ordered args;
    };
    const std::vector<Case> cases = {
        {"update_playlist", "/app/music/playlist/updatePlaylist", {{"id", "1"}, {"name", "n"}}},
        {"delete_playlist", "/app/music/playlist/deletePlaylist/1", {{"id", "1"}}},
        {"add_songs_to_playlist", "/app/music/playlistSong/addSongs", {{"playlistId", "1"}, {"songIds", {"1001"}}}},
    };
    // For each change command: a failing code with msg reports msg, without msg it reports the
    // code number; a code of 200 without data and an empty 2xx body both count as success and
    // return null.
    for (const Case& c : cases) {
        script(c.path, {{"code", 403}, {"msg", "无权操作"}});
        EXPECT_EQ(failure(c.command, c.args, "INTERNAL"), "无权操作") << c.command;
        script(c.path, {{"code", 500}});
        EXPECT_EQ(failure(c.command, c.args, "INTERNAL"), "服务端返回错误状态: 500") << c.command;
        // Success without data, and a 2xx reply that is no envelope at all, are both success.
        script(c.path, {{"code", 200}});
        EXPECT_EQ(t.ok(c.command, c.args), nullptr) << c.command;
        script(c.path, "");
        EXPECT_EQ(t.ok(c.command, c.args), nullptr) << c.command;
    }
}

TEST_F(Collections, TheCreatedPlaylistIdIsTheDataAsText) {
    login();
    const std::string path = "/app/music/playlist/addPlaylist";
    // A string data is returned as it is (quotes and spaces kept), while a number, boolean or
    // object becomes its JSON text; the object's keys come out sorted, so {b,a} dumps as
    // {"a":"x","b":1}.
    const std::vector<std::pair<json::Ordered, std::string>> cases = {
        {"15", "15"}, {"\"q\"", "\"q\""}, {" a\\b ", " a\\b "},
        {15, "15"},   {true, "true"},     {{{"b", 1}, {"a", "x"}}, R"({"a":"x","b":1})"}};
    for (const auto& [data, expected] : cases) {
        script(path, envelope(200, data));
        EXPECT_EQ(t.ok("add_playlist", {{"name", "n"}}), expected) << data.dump();
    }
    // Unlike the change commands, the created id needs data: null data is an error, a non-JSON
    // body is a JSON_ERROR and an HTTP 500 puts the body in the message.
    script(path, envelope(200, nullptr));
    EXPECT_EQ(failure("add_playlist", {{"name", "n"}}, "INTERNAL"), "服务端响应缺少 data");
    script(path, "not json");
    EXPECT_TRUE(failure("add_playlist", {{"name", "n"}}, "JSON_ERROR").starts_with("JSON 解析错误: "));
    script(path, "x", 500);
    EXPECT_EQ(failure("add_playlist", {{"name", "n"}}, "INTERNAL"), "HTTP 500 Internal Server Error: x");
}

TEST_F(Collections, PlaylistRecordsFailAsAWholeList) {
    login();
    const std::string path = "/app/music/playlist/listPlaylists";
    // A record that parses; its id " 5 " comes back untrimmed.
    const json::Ordered good = {{"id", " 5 "}, {"name", "n"}, {"songCount", 1}, {"isPublic", "1"}, {"createTime", "t"}};
    script(path, envelope(200, {{"records", json::Ordered::array({good})}, {"total", 1}}));
    auto lists = t.ok("list_music_playlists");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]["id"], " 5 ");
    // Each bad value makes the whole list fail: a null id, a text or fractional songCount, a
    // numeric isPublic.
    for (const auto& [key, value] : std::vector<std::pair<std::string, json::Ordered>>{
             {"id", nullptr}, {"songCount", "3"}, {"isPublic", 1}, {"songCount", 1.5}}) {
        json::Ordered bad = good;
        bad[key] = value;
        // The bad case is sent as a plain array, so the message starts with the plain-form error.
        script(path, envelope(200, json::Ordered::array({bad})));
        const std::string message = failure("list_music_playlists", {}, "INTERNAL");
        // Adds the message to any failure reported inside this loop iteration.
        SCOPED_TRACE(message);
        EXPECT_TRUE(message.starts_with("解析 playlists 失败: 非分页错误=")) << message;
        if (key == "id") {
            EXPECT_NE(message.find("expected string or number, got null"), std::string::npos) << message;
        }
    }
}

TEST_F(Collections, SongAndFavouriteRecordsFailAsAWholeList) {
    login();
    struct Case {
        std::string command, path, label;
        json::Ordered args, good;
        std::vector<std::pair<std::string, json::Ordered>> bad;
    };
    // Each case pairs a command with a good record and values that must fail it, such as a boolean
    // songId, a numeric duration or createTime, or a null id.
    const std::vector<Case> cases = {
        {"list_music_playlist_songs",
         "/app/music/playlistSong/listSongs/1",
         "playlistSongs",
         {{"playlistId", "1"}},
         {{"id", 3}, {"songId", "9"}, {"duration", "03:10"}},
         {{"songId", true}, {"duration", 190}, {"id", nullptr}}},
        {"list_music_favorites",
         "/app/music/favorite/listFavorites",
         "favorites",
         json::Ordered::object(),
         {{"id", 12}, {"songId", "9"}, {"createTime", "t"}},
         {{"songId", nullptr}, {"createTime", 5}, {"songName", 1}}},
    };
    for (const Case& c : cases) {
        script(c.path, envelope(200, json::Ordered::array({c.good})));
        auto list = t.ok(c.command, c.args);
        ASSERT_EQ(list.size(), 1u) << c.command;
        // A numeric id such as 3 comes back as the text "3".
        EXPECT_EQ(list[0]["id"], std::to_string(c.good["id"].get<int>())) << c.command;
        for (const auto& [key, value] : c.bad) {
            json::Ordered bad = c.good;
            bad[key] = value;
            // The good record comes first, so one bad record fails the whole list rather than
            // being skipped.
            script(c.path, envelope(200, json::Ordered::array({c.good, bad})));
            const std::string message = failure(c.command, c.args, "INTERNAL");
            EXPECT_TRUE(message.starts_with("解析 " + c.label + " 失败: 非分页错误=")) << message;
        }
        // An empty paged reply gives an empty list.
        script(c.path, envelope(200, {{"records", json::Ordered::array()}, {"total", 0}}));
        EXPECT_EQ(t.ok(c.command, c.args), json::Ordered::array()) << c.command;
    }
}

// ---- upload and import -------------------------------------------------------------------------

TEST_F(Collections, UploadACoverAndSetIt) {
    login();
    TempDir dir;
    // Eleven bytes with CR, LF and a NUL, so the form must carry them as raw bytes.
    const std::string content("\x89PNG\r\n\0data", 11);
    // The quotes in this name show how the filename is escaped in the form.
    const auto file = dir.path() / "封面 \"a\".png";
    std::ofstream(file, std::ios::binary) << content;
    const std::string address = t.ok("upload_playlist_cover", {{"filePath", file.string()}});
    // The development service numbers uploads from 1, so this first upload is image 1.
    EXPECT_EQ(address, "/resource/image/1");
    auto request = last();
    EXPECT_EQ(request["target"], "/app/music/playlist/uploadImage");
    const auto type = DevService::header(request, "Content-Type").value_or("");
    // The boundary is four groups of 16 lowercase hex digits joined by '-'.
    EXPECT_TRUE(std::regex_match(type, std::regex("multipart/form-data; boundary=[0-9a-f]{16}(-[0-9a-f]{16}){3}")))
        << type;
    EXPECT_TRUE(DevService::header(request, "Content-Length").has_value());
    // The service's inspection endpoint lists what it received for each upload.
    auto uploads = json::Ordered::parse(dev().request("GET", "/__dev/uploads"));
    ASSERT_EQ(uploads.size(), 1u);
    // The quotes arrive as %22 while the space and non-ASCII text stay.
    EXPECT_EQ(uploads[0]["fileName"], "封面 %22a%22.png");
    EXPECT_EQ(uploads[0]["contentHex"],
              "89504e470d0a00"
              "64617461");
    // The part has no Content-Type, as file_form_body builds it.
    EXPECT_EQ(uploads[0]["contentType"], "");
    // The returned address serves back exactly the uploaded bytes.
    EXPECT_TRUE(dev().request("GET", address) == content);
    ASSERT_FALSE(t.traces.empty());
    // The upload writes a trace line with the status and the start of the reply body.
    EXPECT_TRUE(t.traces.back().starts_with("[upload] RESP 200 OK {")) << t.traces.back();

    // An empty file goes out as a part without content bytes.
    std::ofstream(dir.path() / "empty.png", std::ios::binary);
    EXPECT_EQ(t.ok("upload_playlist_cover", {{"filePath", (dir.path() / "empty.png").string()}}), "/resource/image/2");
    EXPECT_EQ(json::Ordered::parse(dev().request("GET", "/__dev/uploads"))[1]["contentHex"], "");

    // A folder fails after the token check and before any request.
    const auto before = sent().size();
    // rfind with position 0 equal to 0 tests that the message starts with the read-failure prefix.
    EXPECT_EQ(
        failure("upload_playlist_cover", {{"filePath", dir.path().string()}}, "INTERNAL").rfind("读取文件失败: ", 0),
        0u);
    // A NUL byte would end the name early and send another file: "c.png" here.
    std::ofstream(dir.path() / "c.png") << "not this one";
    EXPECT_EQ(failure("upload_playlist_cover", {{"filePath", (dir.path() / "c.png").string() + std::string("\0.x", 3)}},
                      "INTERNAL"),
              "读取文件失败: file name contained an unexpected NUL byte");
    // Both failures happen while reading the file, before any request.
    EXPECT_EQ(sent().size(), before);
}

TEST_F(Collections, UploadRepliesOtherThanAnAddressFail) {
    login();
    TempDir dir;
    std::ofstream(dir.path() / "c.png") << "x";
    const json::Ordered args = {{"filePath", (dir.path() / "c.png").string()}};
    const std::string path = "/app/music/playlist/uploadImage";
    // A 413 with 400 characters: the message keeps the first 200, while the trace line keeps 300.
    script(path, std::string(400, 'h'), 413);
    EXPECT_EQ(failure("upload_playlist_cover", args, "INTERNAL"),
              "上传失败 HTTP 413 Payload Too Large: " + std::string(200, 'h'));
    EXPECT_EQ(t.traces.back(), "[upload] RESP 413 Payload Too Large " + std::string(300, 'h'));
    // data must be a string; an object fails while decoding, as a JSON_ERROR.
    script(path, envelope(200, {{"url", "/x"}}));
    EXPECT_TRUE(failure("upload_playlist_cover", args, "JSON_ERROR").starts_with("JSON 解析错误: "));
    script(path, envelope(200, nullptr));
    EXPECT_EQ(failure("upload_playlist_cover", args, "INTERNAL"), "服务端响应缺少 data");
    // A failing code with an empty msg gives an empty message, not the code number.
    script(path, {{"code", 500}, {"msg", ""}});
    EXPECT_EQ(failure("upload_playlist_cover", args, "INTERNAL"), "");
    // A relative address is returned unchanged, with no check of its form.
    script(path, envelope(200, "relative/path.png"));
    EXPECT_EQ(t.ok("upload_playlist_cover", args), "relative/path.png");
}

TEST_F(Collections, ImportAPlaylistFromText) {
    login();
    const std::string id =
        t.ok("import_playlist_by_text",
             {{"playlistName", "导入"}, {"songListText", "春日序曲\nPaper Planes - The Lanterns\n无此歌"}});
    // The import sends the name and the whole text, line breaks included, to an /admin path.
    EXPECT_EQ(last()["body"],
              R"({"playlistName":"导入","songListText":"春日序曲\nPaper Planes - The Lanterns\n无此歌"})");
    EXPECT_EQ(last()["target"], "/admin/music/playlistImportRecord/importPlaylistByText");
    // The returned id is a real playlist; two of the three lines end up as songs in it.
    auto songs = t.ok("list_music_playlist_songs", {{"playlistId", id}});
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[0]["songId"], "1001");
    EXPECT_EQ(songs[1]["songId"], "1006");
}

TEST_F(Collections, TheImportedIdIsReadFromTheData) {
    login();
    const std::string path = "/admin/music/playlistImportRecord/importPlaylistByText";
    const json::Ordered args = {{"playlistName", "n"}, {"songListText", ""}};
    // playlistId is read from the data object: a text is kept untrimmed, a number or boolean
    // becomes its JSON text.
    const std::vector<std::pair<json::Ordered, std::string>> found = {{{{"playlistId", "123"}}, "123"},
                                                                      {{{"playlistId", 123}}, "123"},
                                                                      {{{"playlistId", " 9 "}}, " 9 "},
                                                                      {{{"playlistId", true}}, "true"}};
    for (const auto& [data, expected] : found) {
        script(path, envelope(200, data));
        EXPECT_EQ(t.ok("import_playlist_by_text", args), expected) << data.dump();
    }
    // An empty or null playlistId, a missing key, or data that is not an object all give the same
    // import failure message.
    const std::vector<json::Ordered> missing = {
        {{"playlistId", ""}}, {{"playlistId", nullptr}}, {{"other", 1}}, "123", 123};
    for (const auto& data : missing) {
        script(path, envelope(200, data));
        EXPECT_EQ(failure("import_playlist_by_text", args, "INTERNAL"), "导入失败：未返回歌单 id") << data.dump();
    }
    script(path, envelope(200, nullptr));
    EXPECT_EQ(failure("import_playlist_by_text", args, "INTERNAL"), "服务端响应缺少 data");
}

// ---- favourites --------------------------------------------------------------------------------

TEST_F(Collections, ToggleAndListFavourites) {
    login();
    // The reply joins the new state with the song id; the song id travels in the query and the
    // POST body is empty.
    EXPECT_EQ(t.ok("toggle_music_favorite", {{"songId", "1003"}}).dump(), R"({"isFavorited":true,"songId":"1003"})");
    EXPECT_EQ(last()["target"], "/app/music/favorite/toggleFavorite?songId=1003");
    EXPECT_EQ(last()["method"], "POST");
    EXPECT_EQ(last()["body"], "");
    auto list = t.ok("list_music_favorites");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["songId"], "1003");
    EXPECT_EQ(list[0]["songCoverUrl"], nullptr);
    EXPECT_TRUE(list[0]["id"].is_string());
    // A second toggle clears the favourite, leaving the list empty.
    EXPECT_EQ(t.ok("toggle_music_favorite", {{"songId", "1003"}})["isFavorited"], false);
    EXPECT_EQ(t.ok("list_music_favorites"), json::Ordered::array());

    // The song id is percent-encoded in the query, with spaces as '+'.
    EXPECT_EQ(t.ok("toggle_music_favorite", {{"songId", " 歌 a"}})["songId"], " 歌 a");
    EXPECT_EQ(last()["target"], "/app/music/favorite/toggleFavorite?songId=+%E6%AD%8C+a");
}

TEST_F(Collections, ToggleRepliesThatAreNoBooleanEnvelopeFail) {
    login();
    const std::string path = "/app/music/favorite/toggleFavorite";
    const json::Ordered args = {{"songId", "1"}};
    struct Case {
        json::Ordered body;
        int status;
        std::string code, message;
    };
    // Envelope faults are INTERNAL errors as with the other commands: null data, a failing code
    // with an empty msg, or a code without msg.
    const std::vector<Case> cases = {
        {envelope(200, nullptr), 200, "INTERNAL", "服务端响应缺少 data"},
        {{{"code", 500}, {"msg", ""}}, 200, "INTERNAL", ""},
        {{{"code", 401}}, 200, "INTERNAL", "服务端返回错误状态: 401"},
    };
    for (const Case& c : cases) {
        script(path, c.body, c.status);
        EXPECT_EQ(failure("toggle_music_favorite", args, c.code), c.message) << c.body.dump();
    }
    // A data value that is not a boolean fails while decoding the body and is reported as
    // HTTP_ERROR, not INTERNAL.
    script(path, envelope(200, 1));
    EXPECT_TRUE(
        failure("toggle_music_favorite", args, "HTTP_ERROR").starts_with("HTTP 错误: error decoding response body"));
    // Here a 404 status is an HTTP_ERROR even with a valid body, unlike the HTTP status INTERNAL
    // errors of the other commands.
    script(path, envelope(200, true), 404);
    EXPECT_TRUE(
        failure("toggle_music_favorite", args, "HTTP_ERROR").starts_with("HTTP 错误: HTTP status client error (404"));
}

// ---- play history ------------------------------------------------------------------------------

TEST_F(Collections, RecordPlaysAndReadThemBackInEitherShape) {
    login();
    // The song id and duration go in the query; a duration of 0 is sent as is.
    EXPECT_EQ(t.ok("record_music_play_history", {{"input", {{"songId", "1001"}, {"playDuration", 0}}}}), nullptr);
    EXPECT_EQ(last()["target"], "/app/music/playHistory/recordPlay?songId=1001&playDuration=0");
    // The input may also be an array in the order song id, then duration.
    EXPECT_EQ(t.ok("record_music_play_history", {{"input", {"1004", 90}}}), nullptr);
    auto list = t.ok("list_music_play_histories");
    ASSERT_EQ(list.size(), 2u);
    // Newest first: a flat entry, then one with the song nested and the duration as text.
    EXPECT_EQ(list[0]["songId"], "1004");
    EXPECT_EQ(list[0]["songName"], "Morning Drive");
    EXPECT_EQ(list[0]["playDuration"], 90);
    // The entry with the song nested gets an id starting with "h".
    EXPECT_EQ(list[1]["id"].get<std::string>().substr(0, 1), "h");
    EXPECT_EQ(list[1]["songId"], "1001");
    EXPECT_EQ(list[1]["songName"], "春日序曲");
    EXPECT_EQ(list[1]["artistName"], "林晓");
    EXPECT_EQ(list[1]["playDuration"], 0);
    EXPECT_FALSE(list[1]["createTime"].get<std::string>().empty());
}

TEST_F(Collections, HistoryRepliesInTheShapesTheServiceSends) {
    login();
    const std::string path = "/app/music/playHistory/listPlayHistories";
    const json::Ordered entry = {{"historyId", 7}, {"songId", "s"}};
    struct Case {
        json::Ordered body;
        std::size_t count;
    };
    // data as an array; data holding null records and a rows list; rows at the top level with no
    // data; null data with an empty playHistories list at the top, giving none. Each entry's
    // historyId 7 becomes the text id "7".
    const std::vector<Case> cases = {
        {envelope(200, {entry, entry}), 2},
        {envelope(200, {{"records", nullptr}, {"rows", {entry}}}), 1},
        {{{"code", 200}, {"total", 3}, {"rows", {entry, entry, entry}}}, 3},
        {{{"code", 200}, {"data", nullptr}, {"playHistories", json::Ordered::array()}}, 0},
    };
    for (const Case& c : cases) {
        script(path, c.body);
        auto list = t.ok("list_music_play_histories");
        ASSERT_EQ(list.size(), c.count) << c.body.dump();
        if (c.count > 0) {
            EXPECT_EQ(list[0]["id"], "7");
        }
    }
    // data as a text is none of the accepted shapes.
    script(path, envelope(200, "text"));
    EXPECT_EQ(failure("list_music_play_histories", {}, "INTERNAL"),
              "解析 playHistories 失败: data 不是数组/分页/命名列表");
    script(path, {{"code", 500}});
    // This message has no colon before the code, unlike the other commands' code message.
    EXPECT_EQ(failure("list_music_play_histories", {}, "INTERNAL"), "服务端返回错误状态 500");
    // A top-level array is no envelope, so it fails as a parse error.
    script(path, "[1]");
    EXPECT_TRUE(failure("list_music_play_histories", {}, "INTERNAL").starts_with("解析 playHistories 失败: "));
}

TEST_F(Collections, PlayReportsFailOnEnvelopeErrors) {
    login();
    const std::string path = "/app/music/playHistory/recordPlay";
    // An empty song id and a negative duration are sent unchecked, as the target below shows.
    const json::Ordered args = {{"input", {{"songId", ""}, {"playDuration", -3}}}};
    // Unlike the playlist changes, a play report fails on null data.
    script(path, envelope(200, nullptr));
    EXPECT_EQ(failure("record_music_play_history", args, "INTERNAL"), "服务端响应缺少 data");
    EXPECT_EQ(last()["target"], "/app/music/playHistory/recordPlay?songId=&playDuration=-3");
    script(path, {{"code", 500}, {"msg", "m"}});
    EXPECT_EQ(failure("record_music_play_history", args, "INTERNAL"), "m");
    // A 503 is reported as HTTP_ERROR, like the favourite toggle.
    script(path, "x", 503);
    EXPECT_TRUE(failure("record_music_play_history", args, "HTTP_ERROR")
                    .starts_with("HTTP 错误: HTTP status server error (503"));
    // Any data value counts as success, and the command returns null.
    script(path, envelope(200, {{"any", 1}}));
    EXPECT_EQ(t.ok("record_music_play_history", args), nullptr);
}

}  // namespace
