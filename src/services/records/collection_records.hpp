#pragma once
// The signed-in user's collections on the service: playlists and their songs, favourites, and
// the request bodies and reply values of the playlist changes and the text import.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record_schema.hpp"

namespace quillora::services {

/// One playlist of the user.
struct MusicPlaylist {
    std::string id;
    std::string name;
    std::optional<std::string> cover_url;
    std::int64_t song_count = 0;
    std::string is_public;
    std::string create_time;
};

/// One song of a user's playlist.
struct MusicPlaylistSong {
    std::string id;
    std::string song_id;
    std::optional<std::string> song_name;
    std::optional<std::string> artist_name;
    std::optional<std::string> duration;
    std::optional<std::string> cover_url;
    std::optional<std::string> audio_url;
};

/// One favourite song.
struct MusicFavorite {
    std::string id;
    std::string song_id;
    std::optional<std::string> song_name;
    std::optional<std::string> artist_name;
    std::optional<std::string> song_cover_url;
    std::string create_time;
};

/// The answer of a favourite toggle: the state the service reports and the song id as asked.
struct MusicToggleFavoriteResult {
    bool is_favorited = false;
    std::string song_id;
};

/// A required id: a text unchanged, a number as its decimal text; anything else (null included)
/// fails with "expected string or number, got {}".
[[nodiscard]] std::string deserialize_required_id_text(const json::Node& value, const json::Context& ctx);

[[nodiscard]] const RecordSchema<MusicPlaylist>& schema_of(records::Tag<MusicPlaylist>);
[[nodiscard]] const RecordSchema<MusicPlaylistSong>& schema_of(records::Tag<MusicPlaylistSong>);
[[nodiscard]] const RecordSchema<MusicFavorite>& schema_of(records::Tag<MusicFavorite>);
[[nodiscard]] const RecordSchema<MusicToggleFavoriteResult>& schema_of(records::Tag<MusicToggleFavoriteResult>);
[[nodiscard]] const json::Record<MusicPlaylist>& music_playlist_record();
[[nodiscard]] const json::Record<MusicPlaylistSong>& music_playlist_song_record();
[[nodiscard]] const json::Record<MusicFavorite>& music_favorite_record();

/// One object per record, keys in field order, absent texts as null.
[[nodiscard]] json::Ordered to_json(const MusicPlaylist& value);
[[nodiscard]] json::Ordered to_json(const MusicPlaylistSong& value);
[[nodiscard]] json::Ordered to_json(const MusicFavorite& value);
[[nodiscard]] json::Ordered to_json(const MusicToggleFavoriteResult& value);

// ---- generic values -------------------------------------------------------------------------

/// Compact JSON text of a value written as a generic JSON value: object keys in ascending byte
/// order, the last of duplicate keys kept, no blanks.
[[nodiscard]] std::string generic_compact(const json::Node& value);

/// The member of an object under `key` as a generic value sees it (the last of duplicates), or
/// nullptr for a missing key or a value that is no object.
[[nodiscard]] const json::Node* generic_member(const json::Node& object, std::string_view key);

// ---- playlist changes and import ------------------------------------------------------------

/// {"name":…,"userId":…}; `userId` only when given.
[[nodiscard]] std::string add_playlist_body(const std::string& name, std::optional<std::int64_t> user_id);
/// {"coverUrl":…,"id":…,"name":…}; `coverUrl` only when given, even an empty one.
[[nodiscard]] std::string update_playlist_body(const std::string& id, const std::string& name,
                                               const std::optional<std::string>& cover_url);
/// {"playlistId":…,"songIds":[…]}, the ids in the order given.
[[nodiscard]] std::string add_songs_to_playlist_body(const std::string& playlistId,
                                                     const std::vector<std::string>& songIds);
/// {"playlistName":…,"songListText":…}.
[[nodiscard]] std::string import_playlist_body(const std::string& playlistName, const std::string& songListText);

/// The created playlist's reply value as text: its compact JSON with every double quote at the
/// start and at the end removed ("\"15\"" gives 15, 15 gives 15, true gives true).
[[nodiscard]] std::string created_playlist_text(const json::Node& data);

/// The id of the playlist that a text import created, out of the reply's `data`: `playlistId` of
/// an object, a text unchanged, any other value as its quote-stripped compact text. Throws
/// AppError::Custom "导入失败：未返回歌单 id" when there is none or it is empty.
[[nodiscard]] std::string imported_playlist_id(const json::Node& data);

}  // namespace quillora::services
