// The catalog and song API of the development service: categories, catalog playlists, artists,
// ranking lists with their songs, new and hot songs, search, and getOrAddSong.
//
// The data deliberately mixes the forms the real service is seen to send, so that the client's
// readers meet each of them: ids as numbers and as texts, service-relative and absolute audio
// addresses, durations in seconds and as "m:ss", and both plain-array and page-form replies.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "catalog.hpp"
#include "dev_server.hpp"

namespace devservice {

namespace {

// The success envelope used by every reply here except getOrAddSong's refusal, which builds its
// own.
Json ok(Json data) { return {{"code", 200}, {"msg", "操作成功"}, {"data", std::move(data)}}; }
// total counts only the records passed in, and size and current are always 20 and 1, whatever page
// was asked for.
Json page(Json records) {
    const std::size_t total = records.size();
    return {{"records", std::move(records)}, {"total", total}, {"size", 20}, {"current", 1}};
}

/// The songs a client added through getOrAddSong, after the generated ones; cleared on reset.
struct AddedSongs {
    std::mutex mutex;
    std::vector<Json> songs;
    // Added songs get ids 9001, 9002, … in the order they are added, and reset restores the start.
    long next_id = 9001;
};
// One instance for the whole process, built on first call.
AddedSongs& added() {
    static AddedSongs a;
    return a;
}

std::string origin(const httplib::Request& req) {
    return "http://" + (req.has_header("Host") ? req.get_header_value("Host") : std::string("127.0.0.1"));
}

/// The generated song as the service sends it. Even positions get a numeric id, a relative
/// audio address and the length in seconds; odd ones a text id, an absolute address and "m:ss".
Json song_json(const Song& song, std::size_t index, const httplib::Request& req) {
    // index is the song's position in the catalog, so the same song always gets the same form.
    const bool even = index % 2 == 0;
    char clock[32];
    // For example, 3 s becomes "0:03" and 75 s "1:15".
    std::snprintf(clock, sizeof clock, "%d:%02d", song.duration_seconds / 60, song.duration_seconds % 60);
    Json out = Json::object();
    // Every catalog id is made only of digits, so stol succeeds.
    out["id"] = even ? Json(std::stol(song.id)) : Json(song.id);
    out["name"] = song.name;
    out["artistName"] = song.artist;
    out["album"] = song.album;
    out["duration"] = even ? Json(song.duration_seconds) : Json(clock);
    out["coverUrl"] = "/resource/cover/" + song.id + ".jpg";
    out["audioUrl"] = even ? audio_path(song) : origin(req) + audio_path(song);
    // One timed line a second, so a player shows the current line move on.
    std::string lyric = "[ti:" + song.name + "]\n[ar:" + song.artist + "]\n[00:00.00]" + song.name + "\n";
    // A 3 s song gets its title at [00:00.00], then lines at [00:01.00] and [00:02.00], each
    // naming the album and the second.
    for (int s = 1; s < song.duration_seconds; ++s) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "[00:%02d.00]", s);
        lyric += tag + song.album + " · " + std::to_string(s) + "\n";
    }
    out["lyric"] = lyric;
    out["lyricUrl"] = nullptr;
    out["isFavorited"] = false;
    return out;
}

// Generated songs come first, in catalog order with the forms set by their index, then added songs
// as stored. The lock guards only the added list.
Json all_songs(const httplib::Request& req) {
    Json out = Json::array();
    const auto& songs = catalog();
    for (std::size_t i = 0; i < songs.size(); ++i) out.push_back(song_json(songs[i], i, req));
    std::lock_guard guard(added().mutex);
    for (const Json& song : added().songs) out.push_back(song);
    return out;
}

// Keeps the first `limit` items. A negative limit keeps all, and zero keeps none.
Json first(Json list, long limit) {
    Json out = Json::array();
    for (Json& item : list) {
        if (limit >= 0 && static_cast<long>(out.size()) >= limit) break;
        out.push_back(std::move(item));
    }
    return out;
}

/// Page `number` (from 1) of `size` items; pages out of range are empty.
Json page_of(const Json& list, long number, long size) {
    Json out = Json::array();
    if (number < 1 || size < 1) return out;
    // Computed in long. For example, page 2 of size 20 over the 28 playlists starts at 20 and
    // gives items 20..27. A page past the end starts beyond the list, and the loop adds nothing.
    const std::size_t from = static_cast<std::size_t>((number - 1) * size);
    for (std::size_t i = from; i < list.size() && out.size() < static_cast<std::size_t>(size); ++i)
        out.push_back(list[i]);
    return out;
}

// A missing value, or one that does not start with a number, gives fallback. stol reads a leading
// number, so "5x" gives 5.
long number_param(const httplib::Request& req, const std::string& key, long fallback) {
    if (!req.has_param(key)) return fallback;
    try {
        return std::stol(req.get_param_value(key));
    } catch (...) {
        return fallback;
    }
}

const Json& categories() {
    static const Json c = Json::array({
        {{"dictLabel", "流行"}, {"dictValue", "pop"}, {"isDefault", "Y"}, {"remark", nullptr}},
        {{"dictLabel", "摇滚"}, {"dictValue", "rock"}, {"isDefault", "N"}, {"remark", "吉他与鼓"}},
        {{"dictLabel", "Chill"}, {"dictValue", "chill"}, {"isDefault", "N"}},
    });
    return c;
}

// A big public playlist for long lists: its songs are the catalog's, over and over.
constexpr long kBigPlaylistId = 599;
// The big list's song count, used both in its listing and in public_playlist_songs.
constexpr int kBigPlaylistSongs = 1000;
// Generated pop playlists after the three fixed ones, so that the lists run over several pages.
constexpr long kFirstGeneratedPlaylist = 510;
// 24 generated playlists, with ids 510 to 533.
constexpr int kGeneratedPlaylists = 24;

// The count cycles from 1 to 6 with the id: 510 gives 1, 515 gives 6 and 516 gives 1 again. The
// listing and public_playlist_songs both use it, so they agree.
int generated_song_count(long id) { return static_cast<int>((id - kFirstGeneratedPlaylist) % 6) + 1; }

// 3 fixed playlists, 24 generated ones and the big one: 28 in all, built once. The fixed ones mix
// numeric and text ids and counts, and 503 has only a few fields.
const Json& playlists() {
    static const Json p = [] {
        Json out = Json::array({
            {{"id", 501},
             {"userId", 100},
             {"name", "春日清晨"},
             {"coverUrl", "/resource/cover/501.jpg"},
             {"songCount", 3},
             {"isPublic", "1"},
             {"category", "pop"},
             {"authorName", "demo"},
             {"createTime", "2026-03-01 08:00:00"}},
            {{"id", "502"},
             {"userId", "100"},
             {"name", "Road Trip"},
             {"coverUrl", nullptr},
             {"songCount", "2"},
             {"isPublic", "1"},
             {"category", "rock"},
             {"authorName", "demo"},
             {"createTime", "2026-04-12 18:30:00"}},
            {{"id", 503}, {"name", "安静时光"}, {"songCount", 1}, {"isPublic", "1"}, {"category", "chill"}},
        });
        for (int i = 0; i < kGeneratedPlaylists; ++i) {
            const long id = kFirstGeneratedPlaylist + i;
            out.push_back({{"id", id},
                           {"userId", 101},
                           {"name", "流行精选 第" + std::to_string(i + 1) + "辑"},
                           {"coverUrl", nullptr},
                           {"songCount", generated_song_count(id)},
                           {"isPublic", "1"},
                           {"category", "pop"},
                           {"authorName", i % 2 == 0 ? "listener" : "夜猫子"}});
        }
        out.push_back({{"id", kBigPlaylistId},
                       {"userId", 101},
                       {"name", "千首串烧"},
                       {"coverUrl", nullptr},
                       {"songCount", kBigPlaylistSongs},
                       {"isPublic", "1"},
                       {"category", "medley"},
                       {"authorName", "listener"}});
        return out;
    }();
    return p;
}

// Ten artists with ids 11 to 20, half as numbers and half as texts, some without an avatar or
// introduction.
const Json& artists() {
    // Names across initials: pinyin of Chinese names, upper- and lower-case Latin, and digits.
    static const Json a = Json::array({
        {{"id", 11},
         {"name", "林晓"},
         {"avatar", "/resource/avatar/11.jpg"},
         {"area", "内地"},
         {"introduction", "民谣歌手"},
         {"status", "0"},
         {"createTime", "2025-01-01 00:00:00"}},
        {{"id", "12"}, {"name", "陈默"}, {"area", "港台"}, {"status", "0"}},
        {{"id", 13}, {"name", "Nova Lane"}, {"area", "欧美"}, {"introduction", "Indie pop duo"}},
        {{"id", "14"}, {"name", "The Lanterns"}, {"area", "欧美"}},
        {{"id", 15}, {"name", "周遥"}, {"area", "内地"}},
        {{"id", 16}, {"name", "安然"}, {"area", "内地"}},
        {{"id", 17}, {"name", "7 号公园"}, {"area", "港台"}},
        {{"id", 18}, {"name", "aoi"}, {"area", "日本"}},
        {{"id", 19}, {"name", "Blue Tide"}, {"area", "韩国"}},
        {{"id", 20}, {"name", "赵一鸣"}, {"area", "内地"}},
    });
    return a;
}

// Two lists, id 1 as a number and "2" as text, which match the only ids listRankSongs knows.
const Json& ranks() {
    static const Json r = Json::array({
        {{"id", 1},
         {"rankType", "hot"},
         {"rankName", "热歌榜"},
         {"description", "本周最热"},
         {"coverUrl", nullptr},
         {"updateCycle", "每周"},
         {"sortOrder", 1},
         {"status", "0"},
         {"createTime", "2026-01-01 00:00:00"}},
        {{"id", "2"}, {"rankType", "new"}, {"rankName", "新歌榜"}, {"updateCycle", "每日"}, {"sortOrder", "2"}},
    });
    return r;
}

}  // namespace

// Fixed lists take the first songs of the catalog. The big and generated lists cycle through it,
// so their song i is catalog song i % 6. 502 holds the catalog's fourth and fifth songs.
std::optional<std::vector<std::string>> public_playlist_songs(const std::string& id) {
    const auto& songs = catalog();
    auto take = [&](int count) {
        std::vector<std::string> out;
        out.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) out.push_back(songs[static_cast<std::size_t>(i) % songs.size()].id);
        return out;
    };
    if (id == "501") return take(3);
    if (id == "502") return std::vector<std::string>{songs[3].id, songs[4].id};
    if (id == "503") return take(1);
    if (id == std::to_string(kBigPlaylistId)) return take(kBigPlaylistSongs);
    // stol accepts leading blanks, zeros and trailing text, so the id must also print back to
    // itself. "0510", " 510" and "510x" are refused, as are ids outside 510..533.
    long number = 0;
    try {
        number = std::stol(id);
    } catch (...) {
        return std::nullopt;
    }
    if (std::to_string(number) != id || number < kFirstGeneratedPlaylist ||
        number >= kFirstGeneratedPlaylist + kGeneratedPlaylists)
        return std::nullopt;
    return take(generated_song_count(number));
}

void add_catalog_list_api(DevServer& server) {
    // A song of about 20 MB for timing downloads. Its bytes are made while they are sent: made
    // whole on the request, under the sanitizers on a busy machine, they held the reply's head
    // back for longer than a client waits for it.
    server.get("/resource/long/audio.wav", [](const httplib::Request&, httplib::Response& res, std::size_t) {
        // 220 Hz for 1250 s at 8000 Hz: 10,000,000 samples, or 20,000,044 bytes. It is made once,
        // and each provider keeps a copy of the shared pointer.
        static const auto audio = std::make_shared<const LongTone>(220, 1250);
        res.set_header("Accept-Ranges", "bytes");
        res.set_content_provider(audio->size(), "audio/wav",
                                 [a = audio](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     // Hands over at most 64 KiB per call, made on demand. The
                                     // provider returns the sink's write result, so a failed write
                                     // ends the transfer.
                                     const std::string piece = a->bytes(offset, std::min<std::size_t>(length, 1 << 16));
                                     return sink.write(piece.data(), piece.size());
                                 });
    });
    // Forgets every added song and restarts their ids at 9001. The generated catalog is left as it
    // is.
    server.on_reset([] {
        std::lock_guard guard(added().mutex);
        added().songs.clear();
        added().next_id = 9001;
    });
    // Plain-array replies.
    server.get("/app/music/playlist/listCategories", [](const httplib::Request&, httplib::Response& res, std::size_t) {
        DevServer::reply(res, ok(categories()));
    });
    // A missing or empty area keeps every artist. Artists without an area never match a non-empty
    // one.
    server.get("/app/music/artist/listArtists", [](const httplib::Request& req, httplib::Response& res, std::size_t) {
        Json out = Json::array();
        const std::string area = req.has_param("area") ? req.get_param_value("area") : std::string();
        for (const Json& artist : artists())
            if (area.empty() || artist.value("area", "") == area) out.push_back(artist);
        DevServer::reply(res, ok(std::move(out)));
    });
    server.get("/app/music/rank/listRanks", [](const httplib::Request&, httplib::Response& res, std::size_t) {
        DevServer::reply(res, ok(ranks()));
    });
    server.get("/app/music/song/listNewSongs", [](const httplib::Request& req, httplib::Response& res, std::size_t) {
        Json songs = all_songs(req);
        // Reversed, so added songs come first, newest first, followed by the catalog from its last
        // song. The default limit is 20.
        std::reverse(songs.begin(), songs.end());
        DevServer::reply(res, ok(first(std::move(songs), number_param(req, "limit", 20))));
    });
    server.get("/app/music/song/searchSongs", [](const httplib::Request& req, httplib::Response& res, std::size_t) {
        // Every blank-separated word must be found in the name or the artist ("林晓 春日序曲").
        const std::string keyword = req.has_param("keyword") ? req.get_param_value("keyword") : std::string();
        std::vector<std::string> words;
        // Splits on single spaces, and the empty pieces left by runs of spaces are skipped. For "a
        // b" it takes "a", then "b" with end equal to the size, and at becomes size + 1, which
        // stops the loop.
        for (std::size_t at = 0; at <= keyword.size();) {
            const std::size_t end = std::min(keyword.find(' ', at), keyword.size());
            if (end > at) words.push_back(keyword.substr(at, end - at));
            at = end + 1;
        }
        Json out = Json::array();
        for (const Json& song : all_songs(req)) {
            const std::string name = song["name"];
            const std::string artist = song.value("artistName", "");
            // With no words, all_of is true, so an empty keyword returns every song. Matching is
            // byte-wise and case-sensitive.
            const bool found = std::all_of(words.begin(), words.end(), [&](const std::string& w) {
                return name.find(w) != std::string::npos || artist.find(w) != std::string::npos;
            });
            if (found) out.push_back(song);
        }
        DevServer::reply(res, ok(std::move(out)));
    });
    // Page-form replies.
    server.get(
        "/app/music/playlist/listByCategory", [](const httplib::Request& req, httplib::Response& res, std::size_t) {
            // A missing category is compared as empty text. Every playlist has a category, so it
            // gives an empty page.
            const std::string category = req.has_param("category") ? req.get_param_value("category") : std::string();
            Json out = Json::array();
            for (const Json& playlist : playlists())
                if (playlist.value("category", "") == category) out.push_back(playlist);
            DevServer::reply(
                res, ok(page(page_of(out, number_param(req, "pageNum", 1), number_param(req, "pageSize", 20)))));
        });
    server.get("/app/music/playlist/listPublicPlaylists", [](const httplib::Request& req, httplib::Response& res,
                                                             std::size_t) {
        DevServer::reply(
            res, ok(page(page_of(playlists(), number_param(req, "pageNum", 1), number_param(req, "pageSize", 20)))));
    });
    // The first 50 songs by default, in list order, in page form.
    server.get("/app/music/song/listHotSongs", [](const httplib::Request& req, httplib::Response& res, std::size_t) {
        DevServer::reply(res, ok(page(first(all_songs(req), number_param(req, "limit", 50)))));
    });
    // Only ids 1 and 2 have songs. 1 gives the first four songs in list order; 2 gives the last
    // three, reversed. Any other id answers a plain empty array instead of the page form.
    server.get(R"(/app/music/rank/listRankSongs/(.*))",
               [](const httplib::Request& req, httplib::Response& res, std::size_t) {
                   const std::string id = req.matches[1];
                   Json songs = all_songs(req);
                   if (id == "1") return DevServer::reply(res, ok(page(first(std::move(songs), 4))));
                   if (id == "2") {
                       std::reverse(songs.begin(), songs.end());
                       return DevServer::reply(res, ok(page(first(std::move(songs), 3))));
                   }
                   DevServer::reply(res, ok(Json::array()));  // an unknown list has no songs
               });
    // Finds a song by name and artist (and audio address, when it names a known one), or adds it.
    server.post("/app/music/song/getOrAddSong", [](const httplib::Request& req, httplib::Response& res, std::size_t) {
        // Parses without exceptions; malformed text is not an object and gets the refusal below.
        const Json body = Json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("name") || !body["name"].is_string() || !body.contains("audioUrl") ||
            !body["audioUrl"].is_string())
            return DevServer::reply(res, {{"code", 500}, {"msg", "参数错误"}, {"data", nullptr}});
        const std::string name = body["name"];
        const std::string artist = body.contains("artistName") && body["artistName"].is_string()
                                       ? body["artistName"].get<std::string>()
                                       : std::string();
        // A match needs the exact name and, only when an artist was given, the same artistName.
        // The first match is returned in the form the list replies use.
        for (const Json& song : all_songs(req))
            if (song["name"] == name && (artist.empty() || song.value("artistName", "") == artist))
                return DevServer::reply(res, ok(song));
        // The id is taken and the song stored under one lock, so concurrent adds get distinct ids.
        std::lock_guard guard(added().mutex);
        // Only the name, the artist and the sent audioUrl are kept; the other fields are null or
        // false.
        Json song = {{"id", added().next_id++},
                     {"name", name},
                     {"artistName", artist.empty() ? Json(nullptr) : Json(artist)},
                     {"album", nullptr},
                     {"duration", nullptr},
                     {"coverUrl", nullptr},
                     {"audioUrl", body["audioUrl"]},
                     {"lyric", nullptr},
                     {"lyricUrl", nullptr},
                     {"isFavorited", false}};
        added().songs.push_back(song);
        DevServer::reply(res, ok(std::move(song)));
    });
}

}  // namespace devservice
