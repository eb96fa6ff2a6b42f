/*
 * Provides the schemas for the signed-in user's collection records, along with helpers that treat
 * a parsed json::Node as a generic JSON value would. to_generic converts a Node into
 * nlohmann::json, whose std::map objects are sorted and hold each key once. Because of that,
 * generic_compact and every request body here come out with keys in byte order and no blanks.
 * generic_member is written to pick the same member that this conversion keeps. The created and
 * imported playlist ids are read from reply values through these helpers.
 */
#include "services/records/collection_records.hpp"

#include "core/app_error.hpp"

namespace quillora::services {

namespace k = json::kinds;
using json::text_or_null;

namespace {

// nlohmann::json (not the ordered flavour) keeps object keys in a std::map, whose comparison of
// std::string is by unsigned byte: exactly the order that a generic value is written in.
nlohmann::json to_generic(const json::Node& value) {
    // Each Node kind maps to the matching nlohmann kind. Integer and Unsigned stay apart, so an
    // unsigned value above the signed range keeps its exact value.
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
        // Assignment through operator[] overwrites, so a repeated key keeps its last member:
        // {"a":1,"a":2} becomes {"a":2}.
        for (const auto& [key, member] : value.members) out[key] = to_generic(member);
        return out;
    }
    }
    // Reached only when the kind holds none of the listed enumerators; such a value is written as
    // null.
    return nullptr;
}

std::string dump_generic(const nlohmann::json& value) {
    // An indent of -1 gives the compact form. The replace handler writes invalid UTF-8 as U+FFFD
    // instead of throwing, so dumping a reply's text does not fail on bad bytes.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Removes every leading and every trailing double quote. For `"15"`, first is 1 and last is 2, so
// substr(1, 2) gives 15. A text that is empty or made only of quotes gives an empty result.
std::string strip_quotes(const std::string& text) {
    const std::size_t first = text.find_first_not_of('"');
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of('"');
    return text.substr(first, last - first + 1);
}

}  // namespace

// Lets code outside the schemas read an id with the same rule the schemas below use for their
// required ids.
std::string deserialize_required_id_text(const json::Node& value, const json::Context& ctx) {
    return k::required_id_text().read(value, ctx);
}

// Unlike the catalog's text-only PlaylistVo, songCount here is read as a 64-bit integer, and id
// must be present as text or number.
const RecordSchema<MusicPlaylist>& schema_of(records::Tag<MusicPlaylist>) {
    static const RecordSchema<MusicPlaylist> schema(
        "MusicPlaylist", {
                             records::field("id", &MusicPlaylist::id, k::required_id_text()),
                             records::field("name", &MusicPlaylist::name, k::text()),
                             records::field("coverUrl", &MusicPlaylist::cover_url, k::optional_text()),
                             records::field("songCount", &MusicPlaylist::song_count, k::i64()),
                             records::field("isPublic", &MusicPlaylist::is_public, k::text()),
                             records::field("createTime", &MusicPlaylist::create_time, k::text()),
                         });
    return schema;
}

// Both the entry's id and songId are required ids, while duration stays an optional text and is
// not parsed as a number.
const RecordSchema<MusicPlaylistSong>& schema_of(records::Tag<MusicPlaylistSong>) {
    static const RecordSchema<MusicPlaylistSong> schema(
        "MusicPlaylistSong", {
                                 records::field("id", &MusicPlaylistSong::id, k::required_id_text()),
                                 records::field("songId", &MusicPlaylistSong::song_id, k::required_id_text()),
                                 records::field("songName", &MusicPlaylistSong::song_name, k::optional_text()),
                                 records::field("artistName", &MusicPlaylistSong::artist_name, k::optional_text()),
                                 records::field("duration", &MusicPlaylistSong::duration, k::optional_text()),
                                 records::field("coverUrl", &MusicPlaylistSong::cover_url, k::optional_text()),
                                 records::field("audioUrl", &MusicPlaylistSong::audio_url, k::optional_text()),
                             });
    return schema;
}

const RecordSchema<MusicFavorite>& schema_of(records::Tag<MusicFavorite>) {
    static const RecordSchema<MusicFavorite> schema(
        "MusicFavorite", {
                             records::field("id", &MusicFavorite::id, k::required_id_text()),
                             records::field("songId", &MusicFavorite::song_id, k::required_id_text()),
                             records::field("songName", &MusicFavorite::song_name, k::optional_text()),
                             records::field("artistName", &MusicFavorite::artist_name, k::optional_text()),
                             records::field("songCoverUrl", &MusicFavorite::song_cover_url, k::optional_text()),
                             records::field("createTime", &MusicFavorite::create_time, k::text()),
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

// isFavorited is read as a boolean, with no text or number form.
const RecordSchema<MusicToggleFavoriteResult>& schema_of(records::Tag<MusicToggleFavoriteResult>) {
    static const RecordSchema<MusicToggleFavoriteResult> schema(
        "MusicToggleFavoriteResult",
        {records::field("isFavorited", &MusicToggleFavoriteResult::is_favorited, k::boolean()),
         records::field("songId", &MusicToggleFavoriteResult::song_id, k::text())});
    return schema;
}

json::Ordered to_json(const MusicToggleFavoriteResult& v) {
    return records::schema_for<MusicToggleFavoriteResult>().write(v);
}

std::string generic_compact(const json::Node& value) { return dump_generic(to_generic(value)); }

// A non-object returns nullptr before any member is looked at.
const json::Node* generic_member(const json::Node& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const json::Node* found = nullptr;
    // The loop does not stop at a match, so the last member with the key wins, the same one that
    // to_generic keeps. For example, in {"id":1,"id":2} the member holding 2 is returned.
    for (const auto& [k, member] : object.members)
        if (k == key) found = &member;
    return found;
}

// userId is written as a JSON number. Because the map sorts keys, the text always has "name"
// before "userId", whatever the insertion order.
std::string add_playlist_body(const std::string& name, std::optional<std::int64_t> user_id) {
    nlohmann::json body = nlohmann::json::object();
    body["name"] = name;
    if (user_id) body["userId"] = *user_id;
    return dump_generic(body);
}

std::string update_playlist_body(const std::string& id, const std::string& name,
                                 const std::optional<std::string>& cover_url) {
    nlohmann::json body = nlohmann::json::object();
    // The set order does not matter, since the map sorts keys. A given but empty cover_url is
    // still written, as "".
    if (cover_url) body["coverUrl"] = *cover_url;
    body["id"] = id;
    body["name"] = name;
    return dump_generic(body);
}

std::string add_songs_to_playlist_body(const std::string& playlistId, const std::vector<std::string>& songIds) {
    nlohmann::json body = nlohmann::json::object();
    body["playlistId"] = playlistId;
    // The vector converts to a JSON array with its ids in the given order.
    body["songIds"] = songIds;
    return dump_generic(body);
}

std::string import_playlist_body(const std::string& playlistName, const std::string& songListText) {
    nlohmann::json body = nlohmann::json::object();
    body["playlistName"] = playlistName;
    body["songListText"] = songListText;
    return dump_generic(body);
}

// Only quotes at the very ends are stripped, so an object such as {"id":7} comes back as its
// compact text unchanged, because it starts with '{' and ends with '}'.
std::string created_playlist_text(const json::Node& data) { return strip_quotes(generic_compact(data)); }

// A data value that is not an object gives no member, so the import fails even when data itself is
// a text.
std::string imported_playlist_id(const json::Node& data) {
    std::string id;
    if (const json::Node* value = generic_member(data, "playlistId"))
        id = value->kind == json::Node::Kind::String ? value->text : strip_quotes(generic_compact(*value));
    // This one check covers a missing playlistId, an empty text, and a null member, whose compact
    // text "null" is not empty and so passes as the id "null".
    if (id.empty()) throw AppError::custom("导入失败：未返回歌单 id");
    return id;
}

}  // namespace quillora::services
