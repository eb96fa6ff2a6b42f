// Caching an online track's audio: file names and extensions, the token rule, the folder, the
// progress events (a failure one included), clashes, and failed downloads that leave no file behind.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "database/config_table.hpp"
#include "database/track_table.hpp"
#include "services/audio_cache.hpp"
#include "support/dev_service.hpp"

using namespace quillora;
using commands::Reply;
using quillora::testing_support::DevService;
using quillora::testing_support::TestApp;
namespace fs = std::filesystem;

namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

class CacheFileName : public testing::TestWithParam<TextCase> {};
TEST_P(CacheFileName, MakesAFileNameOfTheTitle) {
    EXPECT_EQ(services::cache_file_name(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Table, CacheFileName,
                         testing::Values(TextCase{"a/b:c?d", "a_b_c_d"}, TextCase{"a*b\"c<d>e\\f|g", "a_b_c_d_e_f_g"},
                                         TextCase{"tab\tnew\nline", "tab_new_line"}, TextCase{"del\x7f", "del\x7f"},
                                         TextCase{"  晴天  ", "晴天"}, TextCase{"   ", "未知歌曲"},
                                         TextCase{"", "未知歌曲"}, TextCase{" .. ", "未知歌曲"}, TextCase{". .", ". "},
                                         TextCase{"end .", "end "}, TextCase{"v1.0...", "v1.0"}));

class CacheFileExtension : public testing::TestWithParam<TextCase> {};
TEST_P(CacheFileExtension, TakesTheLastSegmentsExtension) {
    EXPECT_EQ(services::cache_file_extension(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Table, CacheFileExtension,
                         testing::Values(TextCase{"http://h/a/song.flac?x=1.wav", "flac"},
                                         TextCase{"http://h/a/stream", "stream"}, TextCase{"http://h/a/", "mp3"},
                                         TextCase{"http://h/a.abcdefghijk", "mp3"},
                                         TextCase{"http://h/a.abcdefghij", "abcdefghij"}, TextCase{" /x/a.ogg ", "ogg"},
                                         TextCase{"http://h/a.mp3#t=1", "mp3#t=1"}, TextCase{"http://h/d.x/seg", "seg"},
                                         TextCase{"http://h/a.m\x01p", "mp3"}, TextCase{"", "mp3"}));

struct OriginCase {
    std::string url;
    bool same;
};
class SameOrigin : public testing::TestWithParam<OriginCase> {};
TEST_P(SameOrigin, ComparesSchemeHostAndPort) {
    EXPECT_EQ(services::same_origin(GetParam().url, "http://127.0.0.1:5504"), GetParam().same) << GetParam().url;
}
INSTANTIATE_TEST_SUITE_P(Table, SameOrigin,
                         testing::Values(OriginCase{"http://127.0.0.1:5504/a.mp3", true},
                                         OriginCase{"HTTP://127.0.0.1:5504?x", true},
                                         OriginCase{"https://127.0.0.1:5504/a", false},
                                         OriginCase{"http://127.0.0.1:5505/a", false},
                                         OriginCase{"http://localhost:5504/a", false},
                                         OriginCase{"http://127.0.0.1:5504@evil.example/a", false},
                                         OriginCase{"http://127.0.0.1/a", false}, OriginCase{"/a.mp3", false}));

TEST(SameOriginDefaults, DefaultPortsAreFilledIn) {
    EXPECT_TRUE(services::same_origin("https://music.example:443/a", "https://music.example"));
    EXPECT_TRUE(services::same_origin("http://Music.Example/a", "http://music.example:80"));
}

// ---- caching against the development service ---------------------------------------------------

class Cache : public quillora::testing_support::DevServiceTest {
protected:
    TestApp t{nullptr, endpoint()};
    fs::path folder = t.dir.path() / "downloads" / "new";

    void SetUp() override {
        DevServiceTest::SetUp();
        db::upsert_config_value(*t.state, "download_dir", folder.string());
    }
    void add_track(const std::string& id, const std::string& title, std::optional<std::string> audio,
                   const std::string& source = "cloud") {
        db::MusicTrack track;
        track.id = id;
        track.source = source;
        track.title = title;
        track.audio_url = std::move(audio);
        db::upsert_track(*t.state, track);
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static std::vector<std::string> files(const fs::path& dir) {
        std::vector<std::string> out;
        if (!fs::exists(dir)) return out;
        for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::vector<std::string> event_texts() {
        std::vector<std::string> out;
        for (const auto& e : t.sink.events()) out.push_back(e.name + " " + e.payload.dump());
        return out;
    }
};

TEST_F(Cache, DownloadsIntoTheSetFolderAndRecordsTheFile) {
    add_track("cloud:1001", "春日/序曲", "/resource/audio/1001.wav");
    json::Ordered track = t.ok("cache_cloud_track", {{"trackId", "cloud:1001"}});
    const fs::path expected = folder / "春日_序曲.wav";
    EXPECT_EQ(track["localPath"], expected.string());
    EXPECT_EQ(track["isAvailable"], true);
    EXPECT_EQ(read(expected), dev().request("GET", "/resource/audio/1001.wav"));
    EXPECT_EQ(event_texts(), (std::vector<std::string>{
                                 R"(music-cache-progress {"phase":"downloading","progress":0,"trackId":"cloud:1001"})",
                                 R"(music-cache-progress {"localPath":")" + expected.string() +
                                     R"(","phase":"done","progress":100,"trackId":"cloud:1001"})"}));
    std::lock_guard guard(t.mutex);
    EXPECT_EQ(t.traces.back(), "[cache] 开始下载: " + dev().url() + "/resource/audio/1001.wav -> " + expected.string());
}

TEST_F(Cache, SameTitlesTakeTheNextFreeName) {
    add_track("cloud:a", "同名", "/resource/audio/1001.wav");
    add_track("cloud:b", "同名", "/resource/audio/1002.wav");
    fs::create_directories(folder / "同名 (1).wav");  // a folder of that name counts as taken
    (void)t.ok("cache_cloud_track", {{"trackId", "cloud:a"}});
    json::Ordered second = t.ok("cache_cloud_track", {{"trackId", "cloud:b"}});
    EXPECT_EQ(second["localPath"], (folder / "同名 (2).wav").string());
    EXPECT_EQ(files(folder), (std::vector<std::string>{"同名 (1).wav", "同名 (2).wav", "同名.wav"}));
}

TEST_F(Cache, WithoutTheSettingTheFolderIsMusicCacheInTheDataFolder) {
    for (const char* setting : {"", "  "}) {
        db::upsert_config_value(*t.state, "download_dir", setting);
        add_track(std::string("cloud:1003") + setting, "山间小路", "/resource/audio/1003.wav");
        (void)t.ok("cache_cloud_track", {{"trackId", std::string("cloud:1003") + setting}});
    }
    (void)db::soft_delete_config_value(*t.state, "download_dir");
    add_track("cloud:1003-unset", "山间小路", "/resource/audio/1003.wav");
    (void)t.ok("cache_cloud_track", {{"trackId", "cloud:1003-unset"}});
    EXPECT_EQ(files(t.dir.path() / "music-cache"),
              (std::vector<std::string>{"山间小路 (1).wav", "山间小路 (2).wav", "山间小路.wav"}));
}

// Caching a cached song again fetches nothing and leaves no copy; once its file is gone, the
// next cache fetches it again under its own name. A download is written under a hidden name and
// takes the song's only when whole, and what a killed download left is removed at the start.
TEST_F(Cache, ACachedSongIsReusedAndNoCopyIsLeftBehind) {
    add_track("cloud:1001", "long", "/resource/audio/1001.wav");
    const json::Ordered first = t.ok("cache_cloud_track", {{"trackId", "cloud:1001"}});
    const auto fetches = [&] { return dev().requests().size(); };
    const std::size_t fetched = fetches();
    for (int i = 0; i < 3; ++i) {
        const json::Ordered again = t.ok("cache_cloud_track", {{"trackId", "cloud:1001"}});
        EXPECT_EQ(again["localPath"], first["localPath"]);
        EXPECT_EQ(again["isAvailable"], true);
    }
    EXPECT_EQ(fetches(), fetched);
    EXPECT_EQ(files(folder), std::vector<std::string>{"long.wav"});
    // A cached song is the user's alone, and so is the folder the program made for it.
    EXPECT_EQ(fs::status(folder / "long.wav").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    // Each call still tells the page its start and its end, with the file.
    const std::vector<std::string> events = event_texts();
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events.back(), "music-cache-progress " + json::Ordered({{"localPath", first["localPath"]},
                                                                      {"phase", "done"},
                                                                      {"progress", 100},
                                                                      {"trackId", "cloud:1001"}})
                                                           .dump());

    fs::remove(folder / "long.wav");
    const json::Ordered fetched_again = t.ok("cache_cloud_track", {{"trackId", "cloud:1001"}});
    EXPECT_EQ(fetched_again["localPath"], (folder / "long.wav").string());
    EXPECT_EQ(files(folder), std::vector<std::string>{"long.wav"});

    // Left by a killed download: removed at the start, in the set folder and in music-cache.
    fs::create_directories(t.dir.path() / "music-cache");
    for (const fs::path& dir : {folder, t.dir.path() / "music-cache"}) {
        std::ofstream(dir / ".quillora-download-Ab12Cd") << "half a song";
        std::ofstream(dir / ".quillora-download-keep.txt") << "not one of ours";
    }
    services::remove_unfinished_downloads(*t.state, t.dir.path());
    EXPECT_EQ(files(folder), (std::vector<std::string>{".quillora-download-keep.txt", "long.wav"}));
    EXPECT_EQ(files(t.dir.path() / "music-cache"), std::vector<std::string>{".quillora-download-keep.txt"});
}

// A download folder whose setting holds a NUL byte would put the song into another folder (the
// system reads the name up to the NUL): it is refused, and nothing is written.
TEST_F(Cache, ADownloadFolderWithANulByteIsRefused) {
    db::upsert_config_value(*t.state, "download_dir", folder.string() + std::string("\0/elsewhere", 11));
    add_track("cloud:1001", "nul", "/resource/audio/1001.wav");
    const Reply r = t.call("cache_cloud_track", {{"trackId", "cloud:1001"}});
    EXPECT_EQ(r.kind, Reply::Kind::Error);
    EXPECT_NE(r.body.find("下载目录无效: file name contained an unexpected NUL byte"), std::string::npos) << r.body;
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(dev().requests().empty());
}

// Two requests to cache one song at once fetch it once and leave one file.
TEST_F(Cache, OneSongCachedTwiceAtOnceLeavesOneFile) {
    add_track("cloud:1002", "twice", "/resource/audio/1002.wav");
    std::vector<std::thread> callers;
    std::vector<json::Ordered> answers(4);
    for (std::size_t i = 0; i < answers.size(); ++i)
        callers.emplace_back([&, i] { answers[i] = t.ok("cache_cloud_track", {{"trackId", "cloud:1002"}}); });
    for (auto& c : callers) c.join();
    for (const json::Ordered& a : answers) EXPECT_EQ(a["localPath"], (folder / "twice.wav").string());
    EXPECT_EQ(files(folder), std::vector<std::string>{"twice.wav"});
}

TEST_F(Cache, TheTokenGoesOnlyToTheServicesOwnOrigin) {
    db::upsert_config_value(*t.state, "music_account_access_token", "tok-7");
    const std::string port = dev().url().substr(dev().url().rfind(':') + 1);
    add_track("cloud:own", "own", "/resource/audio/1001.wav");
    add_track("cloud:abs", "abs", dev().url() + "/resource/audio/1002.wav");
    // The same service under another host name is another origin.
    add_track("cloud:other", "other", "http://localhost:" + port + "/resource/audio/1003.wav");
    for (const char* id : {"cloud:own", "cloud:abs", "cloud:other"}) (void)t.ok("cache_cloud_track", {{"trackId", id}});
    auto requests = dev().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(DevService::header(requests[0], "Authorization"), "Bearer tok-7");
    EXPECT_EQ(DevService::header(requests[1], "Authorization"), "Bearer tok-7");
    EXPECT_FALSE(DevService::header(requests[2], "Authorization"));
}

TEST_F(Cache, WithoutATokenTheDownloadGoesOutBare) {
    add_track("cloud:1", "x", "/resource/audio/1004.wav");
    (void)t.ok("cache_cloud_track", {{"trackId", "cloud:1"}});
    auto requests = dev().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(DevService::header(requests[0], "Authorization"));
}

struct FailedDownload {
    std::string label;
    json::Ordered script;  // for "/resource/audio/1001.wav"
    std::string message_start;
};

class CacheFails : public Cache, public testing::WithParamInterface<FailedDownload> {};

TEST_P(CacheFails, LeavesNoFileAndEndsWithAFailureEventCarryingTheError) {
    add_track("cloud:1001", "坏", "/resource/audio/1001.wav");
    json::Ordered script = GetParam().script;
    script["path"] = "/resource/audio/1001.wav";
    dev().script(script);
    const Reply reply = t.call("cache_cloud_track", {{"trackId", "cloud:1001"}});
    ASSERT_EQ(reply.kind, Reply::Kind::Error);
    const std::string message = json::Ordered::parse(reply.body)["message"];
    EXPECT_TRUE(message.starts_with(GetParam().message_start)) << message;
    EXPECT_TRUE(files(folder).empty());
    // The page's list of running downloads drops the entry on the failure event.
    const auto& events = t.sink.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].name, "music-cache-progress");
    json::Ordered expected = json::Ordered::object();
    expected["error"] = message;
    expected["phase"] = "failed";
    expected["progress"] = 0;
    expected["trackId"] = "cloud:1001";
    EXPECT_EQ(events[1].payload.dump(), expected.dump());
    EXPECT_EQ(db::find_track_by_id(*t.state, "cloud:1001")->local_path, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CacheFails,
    testing::Values(FailedDownload{"not_found", {{"status", 404}, {"body", "gone"}}, "下载音频返回 HTTP 404 Not Found"},
                    FailedDownload{"server_error_empty",
                                   {{"status", 500}, {"body", ""}},
                                   "下载音频返回 HTTP 500 Internal Server Error"},
                    FailedDownload{"cut_body",
                                   {{"body", std::string(100000, 'a')}, {"cutAt", 5000}, {"contentType", "audio/wav"}},
                                   "读取音频数据失败: "},
                    // A web page where the song should be (a portal's login page, an error page).
                    FailedDownload{"web_page",
                                   {{"body", "<!DOCTYPE html><html><body>请先登录</body></html>"},
                                    {"contentType", "text/html; charset=utf-8"}},
                                   "下载的内容不是音频 (Content-Type: text/html; charset=utf-8)"},
                    FailedDownload{"json_as_octets",
                                   {{"body", std::string(R"({"code":500,"msg":"no such file"})")},
                                    {"contentType", "application/octet-stream"}},
                                   "下载的内容不是音频 (Content-Type: application/octet-stream)"},
                    FailedDownload{"empty_body", {{"body", ""}, {"contentType", "text/plain"}}, "下载的内容不是音频"}),
    [](const testing::TestParamInfo<FailedDownload>& info) { return info.param.label; });

TEST_F(Cache, AudioAnnouncedAboveTheLimitIsRefusedBeforeItArrives) {
    add_track("cloud:big", "big", "/resource/audio/1001.wav");
    dev().script({{"path", "/resource/audio/1001.wav"},
                  {"body", "RIFF" + std::string(1020, 'a')},
                  {"repeat", services::kMaxAudioBytes / 1024 + 1},
                  {"contentType", "audio/wav"}});
    const Reply reply = t.call("cache_cloud_track", {{"trackId", "cloud:big"}});
    ASSERT_EQ(reply.kind, Reply::Kind::Error);
    const std::string message = json::Ordered::parse(reply.body)["message"];
    EXPECT_TRUE(message.starts_with("下载音频失败(")) << message;
    EXPECT_NE(message.find("response body larger than the limit of 512 MiB"), std::string::npos) << message;
    EXPECT_TRUE(files(folder).empty());
}

TEST_F(Cache, KeepsAReplyWhoseTypeOrFirstBytesAreAudio) {
    struct Kept {
        const char* body;
        const char* type;
    };
    int n = 0;
    for (const Kept& k :
         {Kept{"ID3\x04 an mp3 with its tag", "application/octet-stream"}, Kept{"fLaC lossless", "text/html"},
          Kept{"<html>typed as audio</html>", "audio/mpeg"}, Kept{"short", "Audio/X-Flac; q=1"}}) {
        const std::string id = "cloud:kept" + std::to_string(n++);
        add_track(id, id, "/resource/audio/1001.wav");
        dev().script({{"path", "/resource/audio/1001.wav"}, {"body", k.body}, {"contentType", k.type}});
        const json::Ordered track = t.ok("cache_cloud_track", {{"trackId", id}});
        EXPECT_EQ(read(track["localPath"].get<std::string>()), k.body) << k.type;
    }
}

struct SniffCase {
    std::string type;
    std::string bytes;
    bool audio;
};

class AudioReply : public testing::TestWithParam<SniffCase> {};
TEST_P(AudioReply, IsToldByItsTypeOrFirstBytes) {
    EXPECT_EQ(services::is_audio_reply(GetParam().type, GetParam().bytes), GetParam().audio)
        << GetParam().type << " / " << GetParam().bytes;
}
INSTANTIATE_TEST_SUITE_P(
    Table, AudioReply,
    testing::Values(SniffCase{"audio/mpeg", "", true}, SniffCase{"AUDIO/wav ; rate=44100", "", true},
                    SniffCase{"application/ogg", "", true}, SniffCase{"audio/", "", false},
                    SniffCase{"text/html", "<html>", false}, SniffCase{"", "", false},
                    SniffCase{"audiox/mpeg", "", false}, SniffCase{"application/octet-stream", "ID3\x03", true},
                    SniffCase{"", std::string("\xFF\xFB\x90\x64", 4), true},   // MPEG-1 layer III frame
                    SniffCase{"", std::string("\xFF\xF1\x50\x80", 4), true},   // ADTS AAC
                    SniffCase{"", std::string("\xFF\xEB\x90\x64", 4), false},  // the reserved version
                    SniffCase{"", std::string("\xFF\xD8\xFF\xE0", 4), false},  // a JPEG image
                    SniffCase{"", std::string("fLaC\0\0\0\x22", 8), true},
                    SniffCase{"", std::string("RIFF\x24\0\0\0WAVEfmt ", 16), true},
                    SniffCase{"", std::string("RIFF\x24\0\0\0AVI LIST", 16), false},
                    SniffCase{"",
                              std::string("\0\0\0\x20"
                                          "ftypM4A \0\0\0\0",
                                          16),
                              true},
                    SniffCase{"", std::string("OggS\0\x02", 6), true},
                    SniffCase{"",
                              std::string("FORM\0\0\0\x10"
                                          "AIFF",
                                          12),
                              true},
                    SniffCase{"", std::string("\x1A\x45\xDF\xA3", 4), true}, SniffCase{"", "MAC \x96\x0f", true},
                    SniffCase{"", std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8), true},
                    SniffCase{"", "RIFF", false}, SniffCase{"", "%PDF-1.7", false},
                    SniffCase{"", "{\"code\":200}", false}));

TEST_F(Cache, AnUnreachableAddressFailsTheSend) {
    const std::string address =
        "http://127.0.0.1:" + std::to_string(quillora::testing_support::unused_port()) + "/a.mp3";
    add_track("cloud:x", "x", address);
    const Reply reply = t.call("cache_cloud_track", {{"trackId", "cloud:x"}});
    const std::string message = json::Ordered::parse(reply.body)["message"];
    EXPECT_TRUE(message.starts_with("下载音频失败(" + address + "): ")) << message;
    EXPECT_TRUE(files(folder).empty());
    ASSERT_EQ(t.sink.events().size(), 2u);
    EXPECT_EQ(t.sink.events()[1].payload["phase"], "failed");
}

struct RefusedTrack {
    std::string label;
    std::string id;
    std::string expected;
};

class CacheRefuses : public Cache, public testing::WithParamInterface<RefusedTrack> {};

TEST_P(CacheRefuses, RefusesBeforeAnyEventOrRequest) {
    add_track("local:1", "本地", "/a.mp3", "local");
    add_track("cloud:none", "无链接", std::nullopt);
    EXPECT_EQ(t.call("cache_cloud_track", {{"trackId", GetParam().id}}).body, GetParam().expected);
    EXPECT_TRUE(t.sink.events().empty());
    EXPECT_TRUE(dev().requests().empty());
    EXPECT_FALSE(fs::exists(folder));
}

INSTANTIATE_TEST_SUITE_P(
    Table, CacheRefuses,
    testing::Values(
        RefusedTrack{"unknown", " cloud:none", R"({"code":"NOT_FOUND","message":"未找到: 歌曲不存在:  cloud:none"})"},
        RefusedTrack{"local", "local:1", R"({"code":"INVALID_INPUT","message":"参数无效: 仅支持缓存云端歌曲"})"},
        RefusedTrack{"no_audio", "cloud:none", R"({"code":"INVALID_INPUT","message":"参数无效: 歌曲缺少音频链接"})"}),
    [](const testing::TestParamInfo<RefusedTrack>& info) { return info.param.label; });

TEST_F(Cache, PreparingACachedSongAgainKeepsItsFile) {
    auto songs = t.ok("search_cloud_tracks", {{"keyword", "Morning"}});
    ASSERT_EQ(songs.size(), 1u);
    json::Ordered prepared = t.ok("prepare_cloud_track", {{"candidate", songs[0]}});
    json::Ordered cached = t.ok("cache_cloud_track", {{"trackId", prepared["id"]}});
    ASSERT_TRUE(cached["localPath"].is_string());
    json::Ordered again = t.ok("prepare_cloud_track", {{"candidate", songs[0]}});
    EXPECT_EQ(again["localPath"], cached["localPath"]);
    EXPECT_EQ(t.ok("list_downloaded_tracks")[0]["id"], prepared["id"]);
}

TEST(CacheWithoutService, ARelativeAddressNeedsTheBaseAddressBeforeTheStartEvent) {
    TestApp t{nullptr, {"ftp://nowhere", ""}};
    db::MusicTrack track;
    track.id = "cloud:1";
    track.source = "cloud";
    track.title = "t";
    track.audio_url = "/a.mp3";
    db::upsert_track(*t.state, track);
    const Reply reply = t.call("cache_cloud_track", {{"trackId", "cloud:1"}});
    EXPECT_EQ(reply.body,
              R"({"code":"INVALID_INPUT","message":"参数无效: 在线音乐服务地址必须以 http:// 或 https:// 开头"})");
    EXPECT_TRUE(t.sink.events().empty());
}

}  // namespace
