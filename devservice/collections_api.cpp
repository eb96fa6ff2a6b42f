// The user's collections on the development service: playlists with their songs and covers,
// the import from text, favourites and the play history, each kept per user (by the user id
// behind the request's token) and cleared by /__dev/reset.
//
// JSON bodies are checked against the compact text the client must send (keys in order, no
// blanks), and the replies use more than one of the shapes the real service is known to send,
// so that a client reading only one of them fails here.

#include <algorithm>
#include <ctime>

#include "catalog.hpp"
#include "dev_server.hpp"

namespace devservice {

namespace {

// Keeps each user's playlists, favourites and play history in memory and answers the collection
// routes of the development server from them. add_collections_api creates one CollectionsState and
// shares it with every handler, the reset hook and the uploads view. Each handler takes the
// state's mutex before touching it. Users are keyed by the id authorized_user returns, and a
// user's entry is created empty on first access. JSON request bodies pass through json_body before
// use, and replies are built by playlist_json, history_json or inline objects wrapped by envelope.
// Cover uploads are kept in one list shared by all users and served back by their position in it.
struct Playlist {
    std::int64_t id;
    std::string name;
    // Empty until updatePlaylist sends a coverUrl; playlist_json sends null while it is empty.
    std::optional<std::string> cover_url;
    // Set once from now_text when the playlist is made; renaming or a new cover leaves it
    // unchanged.
    std::string create_time;
    // Catalog song ids in the order they were added; addSongs skips ids already present, but the
    // text import appends one per matched line, repeats included.
    std::vector<std::string> song_ids;
};

struct Favorite {
    std::int64_t id;
    std::string song_id;
    std::string create_time;
};

struct Play {
    std::int64_t id;
    std::string song_id;
    // The whole number recordPlay parsed from playDuration, stored as given.
    std::int64_t seconds;
    std::string create_time;
};

// One multipart file from uploadImage, stored as received; its 1-based place in uploads is the
// number in the URL handed back.
struct Upload {
    std::string file_name;
    std::string content;
    std::string content_type;
};

struct UserCollections {
    std::vector<Playlist> playlists;
    std::vector<Favorite> favorites;
    std::vector<Play> plays;
};

// All collection data sits behind one mutex, and every handler below holds it while reading or
// writing. next_id is a single counter for playlists, favourites and plays alike, so after a reset
// a new playlist gets 1 and a favourite added next gets 2.
struct CollectionsState {
    std::mutex mutex;
    std::map<std::int64_t, UserCollections> users;
    std::vector<Upload> uploads;
    std::int64_t next_id = 1;

    // Runs from the server's reset hook; taking the lock makes it wait for any handler in
    // progress.
    void reset() {
        std::lock_guard guard(mutex);
        users.clear();
        uploads.clear();
        next_id = 1;
    }
    // Caller must hold mutex. Matches on the decimal text of the id, so "3" finds playlist 3 but
    // "03" or "3 " find nothing; operator[] also creates an empty entry for an unseen user.
    Playlist* playlist(std::int64_t user, const std::string& id) {
        for (Playlist& p : users[user].playlists)
            if (std::to_string(p.id) == id) return &p;
        return nullptr;
    }
};

// Answer for a request whose token gives no user; the image route is the only one here that never
// calls it.
void not_logged_in(httplib::Response& res) { DevServer::reply(res, envelope(401, "认证失败，无法访问系统资源")); }

// UTC time as "YYYY-MM-DD HH:MM:SS", 19 characters, so the 32-byte buffer is ample; used as the
// createTime of every new record.
std::string now_text() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// Linear search of the catalog by exact id; null when no song has it, which the favourite and
// history builders turn into null names.
const Song* find_song(const std::string& id) {
    for (const Song& s : catalog())
        if (s.id == id) return &s;
    return nullptr;
}

// Minutes and seconds, each at least two digits: 245 gives "04:05", 6000 gives "100:00".
std::string duration_text(int seconds) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", seconds / 60, seconds % 60);
    return buf;
}

/// The body as the compact object with exactly these keys in this order, or none (and the
/// refusal answered).
std::optional<Json> json_body(const httplib::Request& req, httplib::Response& res, const std::vector<std::string>& keys,
                              std::size_t required) {
    Json body = Json::parse(req.body, nullptr, false);
    // The key count must lie between required and the number of allowed keys, and the loop walks
    // keys forward so each body key must be allowed and come after the previous one: with keys
    // coverUrl, id, name and required 2, {"id":"3","name":"x"} passes while {"name":"x","other":1}
    // fails.
    bool shaped = body.is_object() && body.size() >= required && body.size() <= keys.size();
    if (shaped) {
        std::size_t i = 0;
        for (auto it = body.begin(); it != body.end(); ++it) {
            while (i < keys.size() && keys[i] != it.key()) ++i;
            if (i == keys.size()) shaped = false;
        }
    }
    // Re-serialising and comparing with the raw text refuses any spacing or key order other than
    // the compact form, e.g. {"name": "x"} with a blank after the colon.
    if (!shaped || body.dump() != req.body) {
        DevServer::reply(res, envelope(500, "请求体格式不符: " + req.body));
        return std::nullopt;
    }
    return body;
}

// isPublic is always the text "0" and userId always null; songCount follows the stored ids.
Json playlist_json(const Playlist& p) {
    return {{"id", p.id},
            {"name", p.name},
            {"coverUrl", p.cover_url ? Json(*p.cover_url) : Json(nullptr)},
            {"songCount", p.song_ids.size()},
            {"isPublic", "0"},
            {"createTime", p.create_time},
            {"userId", nullptr}};
}

/// Entries alternate between two of the shapes the service sends: flat ones, and ones with
/// another id key, the song nested and the duration as text.
Json history_json(const Play& play, std::size_t index) {
    // A song missing from the catalog leaves the names null in the flat shape and only the id in
    // the nested one.
    const Song* song = find_song(play.song_id);
    if (index % 2 == 0) {
        return {{"id", play.id},
                {"songId", play.song_id},
                {"songName", song ? Json(song->name) : Json(nullptr)},
                {"artistName", song ? Json(song->artist) : Json(nullptr)},
                {"playDuration", play.seconds},
                {"createTime", play.create_time}};
    }
    Json nested = {{"id", play.song_id}};
    if (song) {
        nested["name"] = song->name;
        nested["singer"] = song->artist;
    }
    // For play 7 of 30 seconds this gives historyId "h7" and play_duration " 30 ", a padded string
    // where the flat shape sends a number.
    return {{"historyId", "h" + std::to_string(play.id)},
            {"song", std::move(nested)},
            {"play_duration", " " + std::to_string(play.seconds) + " "},
            {"played_at", play.create_time}};
}

}  // namespace

// Registers every route of this file on server; all of them share state through the captured
// pointer, which lives as long as any handler holding it.
void add_collections_api(DevServer& server) {
    auto state = std::make_shared<CollectionsState>();
    // Reset empties collections and uploads and restarts ids at 1.
    server.on_reset([state] { state->reset(); });
    // Development view of stored uploads, each file's bytes hex-encoded so binary content fits in
    // JSON.
    server.dev_view("uploads", [state] {
        std::lock_guard guard(state->mutex);
        Json out = Json::array();
        for (const Upload& u : state->uploads)
            out.push_back({{"fileName", u.file_name}, {"contentHex", hex(u.content)}, {"contentType", u.content_type}});
        return out;
    });

    // ---- playlists ---------------------------------------------------------------------------

    server.get("/app/music/playlist/listPlaylists",
               [state](const httplib::Request& req, httplib::Response& res, std::size_t) {
                   auto user = authorized_user(req);
                   if (!user) return not_logged_in(res);
                   std::lock_guard guard(state->mutex);
                   Json list = Json::array();
                   // operator[] creates an empty entry for a user seen the first time, so a new
                   // user gets an empty list rather than an error.
                   for (const Playlist& p : state->users[*user].playlists) list.push_back(playlist_json(p));
                   DevServer::reply(res, envelope(200, "操作成功", std::move(list)));
               });

    server.get(R"(/app/music/playlistSong/listSongs/(.*))",
               [state](const httplib::Request& req, httplib::Response& res, std::size_t) {
                   auto user = authorized_user(req);
                   if (!user) return not_logged_in(res);
                   std::lock_guard guard(state->mutex);
                   // The path part is compared as text, both with the user's own ids and with the
                   // public playlists.
                   const std::string wanted = req.matches[1];
                   const Playlist* playlist = state->playlist(*user, wanted);
                   // Public playlists of the catalog list their songs to every user.
                   const auto listed = playlist ? std::optional(playlist->song_ids) : public_playlist_songs(wanted);
                   if (!listed) return DevServer::reply(res, envelope(500, "歌单不存在"));
                   Json records = Json::array();
                   // Record ids are the requested id and a running count: playlist "5" with two
                   // songs gives "5-1" and "5-2".
                   std::int64_t n = 0;
                   for (const std::string& id : *listed) {
                       const Song* song = find_song(id);
                       // songId is sent as a number converted from the stored text, while the
                       // record id stays text.
                       records.push_back({{"id", wanted + "-" + std::to_string(++n)},
                                          {"songId", std::stoll(id)},
                                          {"songName", song->name},
                                          {"artistName", song->artist},
                                          {"duration", duration_text(song->duration_seconds)},
                                          {"coverUrl", nullptr},
                                          {"audioUrl", audio_path(*song)}});
                   }
                   // The songs come as a page, unlike the playlists.
                   DevServer::reply(res, envelope(200, "操作成功", {{"records", records}, {"total", records.size()}}));
               });

    server.post("/app/music/playlist/addPlaylist",
                [state](const httplib::Request& req, httplib::Response& res, std::size_t) {
                    auto user = authorized_user(req);
                    if (!user) return not_logged_in(res);
                    // name is required and userId may follow it; userId is accepted but not used.
                    auto body = json_body(req, res, {"name", "userId"}, 1);
                    if (!body) return;
                    // A non-string name is refused before the lock, so it uses up no id.
                    if (!(*body)["name"].is_string()) return DevServer::reply(res, envelope(500, "歌单名称无效"));
                    std::lock_guard guard(state->mutex);
                    // The reply carries the new id as text, e.g. "4", where listPlaylists sends it
                    // as a number.
                    Playlist p{state->next_id++, (*body)["name"].get<std::string>(), std::nullopt, now_text(), {}};
                    state->users[*user].playlists.push_back(p);
                    DevServer::reply(res, envelope(200, "操作成功", std::to_string(p.id)));
                });

    server.put("/app/music/playlist/updatePlaylist",
               [state](const httplib::Request& req, httplib::Response& res, std::size_t) {
                   auto user = authorized_user(req);
                   if (!user) return not_logged_in(res);
                   // With coverUrl optional, a body of only coverUrl and id also passes json_body,
                   // so the next check insists on both id and name.
                   auto body = json_body(req, res, {"coverUrl", "id", "name"}, 2);
                   if (!body) return;
                   if (!body->contains("id") || !body->contains("name") || !(*body)["id"].is_string())
                       return DevServer::reply(res, envelope(500, "请求体格式不符: " + req.body));
                   std::lock_guard guard(state->mutex);
                   Playlist* p = state->playlist(*user, (*body)["id"].get<std::string>());
                   if (!p) return DevServer::reply(res, envelope(500, "歌单不存在"));
                   p->name = (*body)["name"].get<std::string>();
                   // Without coverUrl the stored cover stays as it was.
                   if (body->contains("coverUrl")) p->cover_url = (*body)["coverUrl"].get<std::string>();
                   DevServer::reply(res, envelope(200, "操作成功"));
               });

    server.del(R"(/app/music/playlist/deletePlaylist/(.*))",
               [state](const httplib::Request& req, httplib::Response& res, std::size_t) {
                   auto user = authorized_user(req);
                   if (!user) return not_logged_in(res);
                   std::lock_guard guard(state->mutex);
                   auto& lists = state->users[*user].playlists;
                   // Matched as text like state->playlist; only the user's own playlists can be
                   // removed.
                   const std::string id = req.matches[1];
                   auto it = std::find_if(lists.begin(), lists.end(),
                                          [&](const Playlist& p) { return std::to_string(p.id) == id; });
                   if (it == lists.end()) return DevServer::reply(res, envelope(500, "歌单不存在"));
                   lists.erase(it);
                   DevServer::reply(res, envelope(200, "操作成功"));
               });

    server.post(
        "/app/music/playlistSong/addSongs", [state](const httplib::Request& req, httplib::Response& res, std::size_t) {
            auto user = authorized_user(req);
            if (!user) return not_logged_in(res);
            auto body = json_body(req, res, {"playlistId", "songIds"}, 2);
            if (!body) return;
            std::lock_guard guard(state->mutex);
            Playlist* p = state->playlist(*user, (*body)["playlistId"].get<std::string>());
            if (!p) return DevServer::reply(res, envelope(500, "歌单不存在"));
            // Every id is checked before any is added, so one unknown or non-string id leaves the
            // playlist unchanged.
            for (const Json& id : (*body)["songIds"])
                if (!id.is_string() || !find_song(id.get<std::string>()))
                    return DevServer::reply(res, envelope(500, "歌曲不存在: " + id.dump()));
            // Ids already present are skipped and order is kept: with ["1"] stored, sending
            // ["2","1","2"] leaves ["1","2"].
            for (const Json& id : (*body)["songIds"])
                if (std::find(p->song_ids.begin(), p->song_ids.end(), id.get<std::string>()) == p->song_ids.end())
                    p->song_ids.push_back(id.get<std::string>());
            DevServer::reply(res, envelope(200, "操作成功"));
        });

    // ---- cover upload and import ------------------------------------------------------------

    server.post("/app/music/playlist/uploadImage", [state](const httplib::Request& req, httplib::Response& res,
                                                           std::size_t) {
        auto user = authorized_user(req);
        if (!user) return not_logged_in(res);
        // The multipart part must be named file.
        if (!req.has_file("file")) return DevServer::reply(res, envelope(500, "缺少文件"));
        const auto file = req.get_file_value("file");
        std::lock_guard guard(state->mutex);
        // Uploads are not kept per user, and only reset clears the list.
        state->uploads.push_back({file.filename, file.content, file.content_type});
        // The URL number is the upload's 1-based position: the third upload since reset gets
        // /resource/image/3.
        DevServer::reply(res, envelope(200, "操作成功", "/resource/image/" + std::to_string(state->uploads.size())));
    });

    // Served without a token check; the pattern admits only digits, so stoul sees a plain number.
    server.get(R"(/resource/image/(\d+))", [state](const httplib::Request& req, httplib::Response& res, std::size_t) {
        std::lock_guard guard(state->mutex);
        const std::size_t index = std::stoul(req.matches[1]);
        // 0 and numbers past the end give 404, as does any number asked for before the first
        // upload after a reset.
        if (index == 0 || index > state->uploads.size()) {
            res.status = 404;
            return;
        }
        // Named by what the bytes are, as a real image server does, so that every engine shows it.
        const std::string& content = state->uploads[index - 1].content;
        const char* type = content.starts_with("\x89PNG")        ? "image/png"
                           : content.starts_with("\xFF\xD8\xFF") ? "image/jpeg"
                                                                 : "application/octet-stream";
        res.set_content(content, type);
    });

    server.post("/admin/music/playlistImportRecord/importPlaylistByText", [state](const httplib::Request& req,
                                                                                  httplib::Response& res, std::size_t) {
        auto user = authorized_user(req);
        if (!user) return not_logged_in(res);
        auto body = json_body(req, res, {"playlistName", "songListText"}, 2);
        if (!body) return;
        // One song a line, "name" or "name - artist"; lines naming no song are
        // counted as unmatched.
        Playlist p{0, (*body)["playlistName"].get<std::string>(), std::nullopt, now_text(), {}};
        // The text is split outside the lock; p.id stays 0 until the playlist is stored under the
        // lock below.
        std::int64_t unmatched = 0;
        std::string text = (*body)["songListText"].get<std::string>();
        std::size_t start = 0;
        // The <= reads the text after the last newline once, even when it is empty, and stops when
        // start passes the end; empty text gives one empty line, which is skipped.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            // Everything from the first " - " on is dropped, so the artist is never compared;
            // "Song A - Someone\r" becomes "Song A" after trimming.
            if (auto dash = line.find(" - "); dash != std::string::npos) line = line.substr(0, dash);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            while (!line.empty() && line.front() == ' ') line.erase(0, 1);
            // Blank lines count neither as matched nor as unmatched.
            if (line.empty()) continue;
            const Song* match = nullptr;
            // The loop does not stop at a hit, so with two songs of the same name the later one in
            // the catalog wins.
            for (const Song& s : catalog())
                if (s.name == line) match = &s;
            if (match) p.song_ids.push_back(match->id);
            else ++unmatched;
        }
        std::lock_guard guard(state->mutex);
        p.id = state->next_id++;
        state->users[*user].playlists.push_back(p);
        // matchedCount is the number of matched lines, repeats included, since every match was
        // appended.
        DevServer::reply(
            res, envelope(200, "导入完成",
                          {{"playlistId", p.id}, {"matchedCount", p.song_ids.size()}, {"unmatchedCount", unmatched}}));
    });

    // ---- favourites -------------------------------------------------------------------------

    server.get("/app/music/favorite/listFavorites",
               [state](const httplib::Request& req, httplib::Response& res, std::size_t) {
                   auto user = authorized_user(req);
                   if (!user) return not_logged_in(res);
                   std::lock_guard guard(state->mutex);
                   Json list = Json::array();
                   // Favourites are listed in the order they were added.
                   for (const Favorite& f : state->users[*user].favorites) {
                       const Song* song = find_song(f.song_id);
                       list.push_back({{"id", f.id},
                                       {"songId", f.song_id},
                                       {"songName", song ? Json(song->name) : Json(nullptr)},
                                       {"artistName", song ? Json(song->artist) : Json(nullptr)},
                                       {"createTime", f.create_time}});
                   }
                   DevServer::reply(res, envelope(200, "操作成功", std::move(list)));
               });

    server.post("/app/music/favorite/toggleFavorite",
                [state](const httplib::Request& req, httplib::Response& res, std::size_t) {
                    auto user = authorized_user(req);
                    if (!user) return not_logged_in(res);
                    // songId comes as a request parameter, not a JSON body, and is not looked up
                    // in the catalog, so a listed favourite may carry null names.
                    if (!req.has_param("songId")) return DevServer::reply(res, envelope(500, "缺少 songId"));
                    const std::string song_id = req.get_param_value("songId");
                    std::lock_guard guard(state->mutex);
                    auto& favorites = state->users[*user].favorites;
                    auto it = std::find_if(favorites.begin(), favorites.end(),
                                           [&](const Favorite& f) { return f.song_id == song_id; });
                    // An existing favourite is removed and data is false; otherwise a new one with
                    // a fresh id is added and data is true.
                    if (it != favorites.end()) {
                        favorites.erase(it);
                        return DevServer::reply(res, envelope(200, "已取消收藏", false));
                    }
                    favorites.push_back({state->next_id++, song_id, now_text()});
                    DevServer::reply(res, envelope(200, "收藏成功", true));
                });

    // ---- play history -----------------------------------------------------------------------

    server.post("/app/music/playHistory/recordPlay",
                [state](const httplib::Request& req, httplib::Response& res, std::size_t) {
                    auto user = authorized_user(req);
                    if (!user) return not_logged_in(res);
                    if (!req.has_param("songId") || !req.has_param("playDuration"))
                        return DevServer::reply(res, envelope(500, "缺少参数"));
                    std::int64_t seconds = 0;
                    try {
                        // stoll reads a leading number, so "30" and "30s" both give 30; text with
                        // no leading number, or one out of range, throws and is refused.
                        seconds = std::stoll(req.get_param_value("playDuration"));
                    } catch (const std::exception&) {
                        return DevServer::reply(res, envelope(500, "播放时长无效"));
                    }
                    std::lock_guard guard(state->mutex);
                    const std::int64_t id = state->next_id++;
                    // The songId is stored as sent, without a catalog lookup.
                    state->users[*user].plays.push_back({id, req.get_param_value("songId"), seconds, now_text()});
                    // The reply data is the new play's id.
                    DevServer::reply(res, envelope(200, "操作成功", id));
                });

    server.get("/app/music/playHistory/listPlayHistories",
               [state](const httplib::Request& req, httplib::Response& res, std::size_t) {
                   auto user = authorized_user(req);
                   if (!user) return not_logged_in(res);
                   std::lock_guard guard(state->mutex);
                   const auto& plays = state->users[*user].plays;
                   Json rows = Json::array();
                   // Newest first, as a table-style page: the rows sit beside the code, with no data.
                   for (std::size_t i = plays.size(); i-- > 0;)
                       rows.push_back(history_json(plays[i], plays.size() - 1 - i));
                   // Built without envelope: code, msg, total and rows sit at the top level.
                   DevServer::reply(res, {{"code", 200}, {"msg", "查询成功"}, {"total", rows.size()}, {"rows", rows}});
               });
}

}  // namespace devservice
