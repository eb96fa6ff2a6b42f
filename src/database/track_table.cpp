#include "database/track_table.hpp"

#include "core/json_text.hpp"

#include <algorithm>

namespace quillora::db {

namespace {

// remote_id is declared INTEGER but written as text, so SQLite's affinity stores a numeric text
// as a number. Numbers come back as their decimal text; what cannot be an id (a real beyond the
// integer range, a blob) comes back empty rather than failing the whole list.
std::optional<std::string> read_remote_id(const Statement& row, int col) {
    switch (row.type(col)) {
    case ColumnType::Null: return std::nullopt;
    case ColumnType::Integer: return std::to_string(row.integer(col));
    case ColumnType::Text: return row.text(col);
    case ColumnType::Real:
    case ColumnType::Blob: return std::string();
    }
    return std::nullopt;
}

bool read_flag(const Statement& row, int col) { return row.integer(col) != 0; }

// The favourite mark of a local track belongs to the user, and a rescan writes false for every
// file, so a local write only ever sets it. An online song's mark mirrors the service and is
// replaced. A write without a file (preparing an online song again) keeps the cached file's path.
constexpr std::string_view kUpsertSql =
    "INSERT INTO music_tracks (id, source, remote_id, library_id, title, artist_name, album, duration, "
    "cover_url, lyric, lyric_url, audio_url, local_path, file_hash, is_available, is_favorited, updated_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, datetime('now', 'localtime')) "
    "ON CONFLICT(id) DO UPDATE SET "
    "source = excluded.source, "
    "remote_id = excluded.remote_id, "
    "library_id = excluded.library_id, "
    "title = excluded.title, "
    "artist_name = excluded.artist_name, "
    "album = excluded.album, "
    "duration = excluded.duration, "
    "cover_url = excluded.cover_url, "
    "lyric = excluded.lyric, "
    "lyric_url = excluded.lyric_url, "
    "audio_url = excluded.audio_url, "
    "local_path = COALESCE(excluded.local_path, music_tracks.local_path), "
    "file_hash = COALESCE(excluded.file_hash, music_tracks.file_hash), "
    "is_available = excluded.is_available, "
    "is_favorited = CASE WHEN excluded.source = 'local' AND music_tracks.is_favorited != 0 THEN 1 "
    "ELSE excluded.is_favorited END, "
    "updated_at = excluded.updated_at";

}  // namespace

std::string track_columns(std::string_view alias) {
    std::string out;
    std::string_view rest = kTrackColumns;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(", ");
        std::string_view name = rest.substr(0, comma);
        if (!out.empty()) out += ", ";
        out += alias;
        out += '.';
        out += name;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 2);
    }
    return out;
}

MusicTrack map_track_row(const Statement& row) {
    MusicTrack t;
    t.id = row.text(0);
    t.source = row.text(1);
    t.remote_id = read_remote_id(row, 2);
    t.library_id = row.optional_text(3);
    t.title = row.text(4);
    t.artist_name = row.optional_text(5);
    t.album = row.optional_text(6);
    t.duration = row.optional_integer(7);
    t.cover_url = row.optional_text(8);
    t.lyric = row.optional_text(9);
    t.lyric_url = row.optional_text(10);
    t.audio_url = row.optional_text(11);
    t.local_path = row.optional_text(12);
    t.file_hash = row.optional_text(13);
    t.is_available = read_flag(row, 14);
    t.is_favorited = read_flag(row, 15);
    t.created_at = row.text(16);
    t.updated_at = row.text(17);
    return t;
}

std::vector<MusicTrack> collect_tracks(Statement& stmt) {
    std::vector<MusicTrack> out;
    while (stmt.step()) out.push_back(map_track_row(stmt));
    return out;
}

namespace {
// The object is filled in record order by appending, which skips the key search that assigning
// by key costs on an ordered object; the keys are distinct by construction.
template <class Track>
json::Ordered track_json(Track&& t) {
    auto text = [](auto&& value) { return json::Ordered(std::forward<decltype(value)>(value)); };
    auto optional = [](auto&& value) {
        return value ? json::Ordered(*std::forward<decltype(value)>(value)) : json::Ordered(nullptr);
    };
    json::Ordered out = json::Ordered::object();
    auto& members = out.get_ref<json::Ordered::object_t&>();
    members.reserve(18);
    members.emplace_back("id", text(std::forward<Track>(t).id));
    members.emplace_back("source", text(std::forward<Track>(t).source));
    members.emplace_back("remoteId", optional(std::forward<Track>(t).remote_id));
    members.emplace_back("libraryId", optional(std::forward<Track>(t).library_id));
    members.emplace_back("title", text(std::forward<Track>(t).title));
    members.emplace_back("artistName", optional(std::forward<Track>(t).artist_name));
    members.emplace_back("album", optional(std::forward<Track>(t).album));
    members.emplace_back("duration", optional(std::forward<Track>(t).duration));
    members.emplace_back("coverUrl", optional(std::forward<Track>(t).cover_url));
    members.emplace_back("lyric", optional(std::forward<Track>(t).lyric));
    members.emplace_back("lyricUrl", optional(std::forward<Track>(t).lyric_url));
    members.emplace_back("audioUrl", optional(std::forward<Track>(t).audio_url));
    members.emplace_back("localPath", optional(std::forward<Track>(t).local_path));
    members.emplace_back("fileHash", optional(std::forward<Track>(t).file_hash));
    members.emplace_back("isAvailable", json::Ordered(t.is_available));
    members.emplace_back("isFavorited", json::Ordered(t.is_favorited));
    members.emplace_back("createdAt", text(std::forward<Track>(t).created_at));
    members.emplace_back("updatedAt", text(std::forward<Track>(t).updated_at));
    return out;
}
}  // namespace

json::Ordered track_to_json(const MusicTrack& t) { return track_json(t); }

json::Ordered tracks_to_json(std::vector<MusicTrack>&& tracks) {
    json::Ordered out = json::Ordered::array();
    auto& items = out.get_ref<json::Ordered::array_t&>();
    items.reserve(tracks.size());
    for (MusicTrack& t : tracks) items.push_back(track_json(std::move(t)));
    tracks.clear();
    return out;
}

json::Ordered tracks_to_json(const std::vector<MusicTrack>& tracks) {
    json::Ordered out = json::Ordered::array();
    auto& items = out.get_ref<json::Ordered::array_t&>();
    items.reserve(tracks.size());
    for (const MusicTrack& t : tracks) items.push_back(track_json(t));
    return out;
}

std::string tracks_to_json_text(const std::vector<MusicTrack>& tracks) {
    std::string out;
    std::size_t estimate = 2;
    for (const MusicTrack& t : tracks)
        estimate += 320 + t.id.size() + t.title.size() + (t.local_path ? t.local_path->size() : 0) +
                    (t.audio_url ? t.audio_url->size() : 0) + (t.lyric ? t.lyric->size() : 0);
    out.reserve(estimate);
    out += '[';
    bool first = true;
    for (const MusicTrack& t : tracks) {
        if (!first) out += ',';
        first = false;
        out += "{\"id\":";
        json::append_string(out, t.id);
        out += ",\"source\":";
        json::append_string(out, t.source);
        out += ",\"remoteId\":";
        json::append_optional_string(out, t.remote_id);
        out += ",\"libraryId\":";
        json::append_optional_string(out, t.library_id);
        out += ",\"title\":";
        json::append_string(out, t.title);
        out += ",\"artistName\":";
        json::append_optional_string(out, t.artist_name);
        out += ",\"album\":";
        json::append_optional_string(out, t.album);
        out += ",\"duration\":";
        json::append_optional_integer(out, t.duration);
        out += ",\"coverUrl\":";
        json::append_optional_string(out, t.cover_url);
        out += ",\"lyric\":";
        json::append_optional_string(out, t.lyric);
        out += ",\"lyricUrl\":";
        json::append_optional_string(out, t.lyric_url);
        out += ",\"audioUrl\":";
        json::append_optional_string(out, t.audio_url);
        out += ",\"localPath\":";
        json::append_optional_string(out, t.local_path);
        out += ",\"fileHash\":";
        json::append_optional_string(out, t.file_hash);
        out += ",\"isAvailable\":";
        json::append_bool(out, t.is_available);
        out += ",\"isFavorited\":";
        json::append_bool(out, t.is_favorited);
        out += ",\"createdAt\":";
        json::append_string(out, t.created_at);
        out += ",\"updatedAt\":";
        json::append_string(out, t.updated_at);
        out += '}';
    }
    out += ']';
    return out;
}

TrackWriter::TrackWriter(Connection& conn) : m_stmt(conn, kUpsertSql) {}

void TrackWriter::write(const MusicTrack& t) {
    m_stmt.reset();
    m_stmt.bind(1, std::string_view(t.id))
        .bind(2, std::string_view(t.source))
        .bind(3, t.remote_id)
        .bind(4, t.library_id)
        .bind(5, std::string_view(t.title))
        .bind(6, t.artist_name)
        .bind(7, t.album)
        .bind(8, t.duration)
        .bind(9, t.cover_url)
        .bind(10, t.lyric)
        .bind(11, t.lyric_url)
        .bind(12, t.audio_url)
        .bind(13, t.local_path)
        .bind(14, t.file_hash)
        .bind(15, t.is_available ? 1 : 0)
        .bind(16, t.is_favorited ? 1 : 0);
    m_stmt.run();
}

void upsert_track(DbState& state, const MusicTrack& track) {
    state.with([&](Connection& conn) { TrackWriter(conn).write(track); });
}

namespace {
// Growing a list of tens of thousands of records moves every record several times and touches
// fresh memory at each step, which costs more than the query itself. The table's row count
// bounds every list, and reserved memory that is never written costs nothing.
std::size_t row_bound(Connection& conn) {
    Statement count(conn, "SELECT count(*) FROM music_tracks");
    return count.step() ? static_cast<std::size_t>(std::max<std::int64_t>(0, count.integer(0))) : 0;
}

std::vector<MusicTrack> query_tracks(DbState& state, std::string_view rest, std::optional<std::string_view> pattern = {}) {
    return state.with([&](Connection& conn) {
        Statement stmt(conn, "SELECT " + std::string(kTrackColumns) + " FROM music_tracks " + std::string(rest));
        if (pattern) stmt.bind(1, *pattern);
        std::vector<MusicTrack> out;
        out.reserve(row_bound(conn));
        while (stmt.step()) out.push_back(map_track_row(stmt));
        return out;
    });
}
}  // namespace

std::vector<MusicTrack> list_local_tracks(DbState& state) {
    return query_tracks(state, "WHERE source = 'local' ORDER BY title COLLATE NOCASE ASC");
}

std::vector<MusicTrack> search_local_tracks(DbState& state, std::string_view like_pattern) {
    return query_tracks(state,
                        "WHERE source = 'local' AND (title LIKE ?1 OR artist_name LIKE ?1 OR album LIKE ?1 OR "
                        "local_path LIKE ?1) ORDER BY title COLLATE NOCASE ASC",
                        like_pattern);
}

std::vector<MusicTrack> list_favorite_tracks(DbState& state) {
    return query_tracks(state, "WHERE is_favorited = 1 ORDER BY updated_at DESC");
}

std::vector<MusicTrack> list_downloaded_tracks(DbState& state) {
    return query_tracks(state, "WHERE local_path IS NOT NULL AND local_path != '' ORDER BY updated_at DESC");
}

void set_track_availability(DbState& state, std::string_view id, bool available) {
    state.with([&](Connection& conn) {
        Statement stmt(conn,
                       "UPDATE music_tracks SET is_available = ?2, updated_at = datetime('now', 'localtime') WHERE id = ?1");
        stmt.bind(1, id).bind(2, available ? 1 : 0);
        stmt.run();
    });
}

bool toggle_track_favorite(DbState& state, std::string_view id) {
    return state.with([&](Connection& conn) {
        Statement read(conn, "SELECT is_favorited FROM music_tracks WHERE id = ?1");
        read.bind(1, id);
        if (!read.step()) throw AppError::not_found("歌曲不存在: " + std::string(id));
        const bool now = read.integer(0) == 0;
        Statement write(conn,
                        "UPDATE music_tracks SET is_favorited = ?2, updated_at = datetime('now', 'localtime') WHERE id = ?1");
        write.bind(1, id).bind(2, now ? 1 : 0);
        write.run();
        return now;
    });
}

std::optional<MusicTrack> find_track_by_id(DbState& state, std::string_view id) {
    return state.with([&](Connection& conn) -> std::optional<MusicTrack> {
        Statement stmt(conn, "SELECT " + std::string(kTrackColumns) + " FROM music_tracks WHERE id = ?1");
        stmt.bind(1, id);
        if (!stmt.step()) return std::nullopt;
        return map_track_row(stmt);
    });
}

void set_track_cached_file(DbState& state, std::string_view id, std::string_view local_path) {
    state.with([&](Connection& conn) {
        Statement stmt(conn,
                       "UPDATE music_tracks SET local_path = ?2, is_available = 1, "
                       "updated_at = datetime('now', 'localtime') WHERE id = ?1");
        stmt.bind(1, id).bind(2, local_path);
        stmt.run();
    });
}

}  // namespace quillora::db
