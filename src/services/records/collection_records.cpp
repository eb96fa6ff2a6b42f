#include "services/records/collection_records.hpp"

#include "core/app_error.hpp"

namespace quillora::services {

namespace k = json::kinds;
using json::text_or_null;

namespace {

// nlohmann::json (not the ordered flavour) keeps object keys in a std::map, whose comparison of
// std::string is by unsigned byte: exactly the order that a generic value is written in.
nlohmann::json to_generic(const json::Node& value) {
    switch (value.kind) {
    case json::Node::Kind::Null: return nullptr;
    case json::Node::Kind::Bool: return value.boolean;
    case json::Node::Kind::Integer: return value.integer;
    case json::Node::Kind::Unsigned: return value.unsigned_;
    case json::Node::Kind::Float: return value.number;
    case json::Node::Kind::String: return value.text;
    case json::Node::Kind::Array: {
        nlohmann::json out = nlohmann::json::array();
        for (const json::Node& item : value.items) out.push_back(to_generic(item));
        return out;
    }
    case json::Node::Kind::Object: {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, member] : value.members) out[key] = to_generic(member);
        return out;
    }
    }
    return nullptr;
}

std::string dump_generic(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string strip_quotes(const std::string& text) {
    const std::size_t first = text.find_first_not_of('"');
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of('"');
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string deserialize_required_id_text(const json::Node& value, const json::Context& ctx) {
    return k::required_id_text().read(value, ctx);
}

const RecordSchema<MusicPlaylist>& schema_of(records::Tag<MusicPlaylist>) {
    static const RecordSchema<MusicPlaylist> schema(
        "MusicPlaylist", {
                             records::field("id", &MusicPlaylist::id, k::required_id_text()),
                             records::field("name", &MusicPlaylist::name, k::text()),
                             records::field("coverUrl", &MusicPlaylist::coverUrl, k::optional_text()),
                             records::field("songCount", &MusicPlaylist::songCount, k::i64()),
                             records::field("isPublic", &MusicPlaylist::isPublic, k::text()),
                             records::field("createTime", &MusicPlaylist::createTime, k::text()),
                         });
    return schema;
}

const RecordSchema<MusicPlaylistSong>& schema_of(records::Tag<MusicPlaylistSong>) {
    static const RecordSchema<MusicPlaylistSong> schema(
        "MusicPlaylistSong", {
                                 records::field("id", &MusicPlaylistSong::id, k::required_id_text()),
                                 records::field("songId", &MusicPlaylistSong::songId, k::required_id_text()),
                                 records::field("songName", &MusicPlaylistSong::songName, k::optional_text()),
                                 records::field("artistName", &MusicPlaylistSong::artistName, k::optional_text()),
                                 records::field("duration", &MusicPlaylistSong::duration, k::optional_text()),
                                 records::field("coverUrl", &MusicPlaylistSong::coverUrl, k::optional_text()),
                                 records::field("audioUrl", &MusicPlaylistSong::audioUrl, k::optional_text()),
                             });
    return schema;
}

const RecordSchema<MusicFavorite>& schema_of(records::Tag<MusicFavorite>) {
    static const RecordSchema<MusicFavorite> schema(
        "MusicFavorite", {
                             records::field("id", &MusicFavorite::id, k::required_id_text()),
                             records::field("songId", &MusicFavorite::songId, k::required_id_text()),
                             records::field("songName", &MusicFavorite::songName, k::optional_text()),
                             records::field("artistName", &MusicFavorite::artistName, k::optional_text()),
                             records::field("songCoverUrl", &MusicFavorite::songCoverUrl, k::optional_text()),
                             records::field("createTime", &MusicFavorite::createTime, k::text()),
                         });
    return schema;
}

const json::Record<MusicPlaylist>& music_playlist_record() { return records::schema_for<MusicPlaylist>().reader(); }
const json::Record<MusicPlaylistSong>& music_playlist_song_record() {
    return records::schema_for<MusicPlaylistSong>().reader();
}
const json::Record<MusicFavorite>& music_favorite_record() { return records::schema_for<MusicFavorite>().reader(); }
json::Ordered to_json(const MusicPlaylist& value) { return records::schema_for<MusicPlaylist>().write(value); }
json::Ordered to_json(const MusicPlaylistSong& value) { return records::schema_for<MusicPlaylistSong>().write(value); }
json::Ordered to_json(const MusicFavorite& value) { return records::schema_for<MusicFavorite>().write(value); }

const RecordSchema<MusicToggleFavoriteResult>& schema_of(records::Tag<MusicToggleFavoriteResult>) {
    static const RecordSchema<MusicToggleFavoriteResult> schema(
        "MusicToggleFavoriteResult",
        {records::field("isFavorited", &MusicToggleFavoriteResult::isFavorited, k::boolean()),
         records::field("songId", &MusicToggleFavoriteResult::songId, k::text())});
    return schema;
}

json::Ordered to_json(const MusicToggleFavoriteResult& v) {
    return records::schema_for<MusicToggleFavoriteResult>().write(v);
}

std::string generic_compact(const json::Node& value) { return dump_generic(to_generic(value)); }

const json::Node* generic_member(const json::Node& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const json::Node* found = nullptr;
    for (const auto& [k, member] : object.members)
        if (k == key) found = &member;
    return found;
}

std::string add_playlist_body(const std::string& name, std::optional<std::int64_t> userId) {
    nlohmann::json body = nlohmann::json::object();
    body["name"] = name;
    if (userId) body["userId"] = *userId;
    return dump_generic(body);
}

std::string update_playlist_body(const std::string& id, const std::string& name,
                                 const std::optional<std::string>& coverUrl) {
    nlohmann::json body = nlohmann::json::object();
    if (coverUrl) body["coverUrl"] = *coverUrl;
    body["id"] = id;
    body["name"] = name;
    return dump_generic(body);
}

std::string add_songs_to_playlist_body(const std::string& playlistId, const std::vector<std::string>& songIds) {
    nlohmann::json body = nlohmann::json::object();
    body["playlistId"] = playlistId;
    body["songIds"] = songIds;
    return dump_generic(body);
}

std::string import_playlist_body(const std::string& playlistName, const std::string& songListText) {
    nlohmann::json body = nlohmann::json::object();
    body["playlistName"] = playlistName;
    body["songListText"] = songListText;
    return dump_generic(body);
}

std::string created_playlist_text(const json::Node& data) { return strip_quotes(generic_compact(data)); }

std::string imported_playlist_id(const json::Node& data) {
    std::string id;
    if (const json::Node* value = generic_member(data, "playlistId"))
        id = value->kind == json::Node::Kind::String ? value->text : strip_quotes(generic_compact(*value));
    if (id.empty()) throw AppError::custom("导入失败：未返回歌单 id");
    return id;
}

}  // namespace quillora::services
