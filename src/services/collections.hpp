#pragma once
// The signed-in user's collections on the online service: playlists and their songs, playlist
// changes, the cover upload, the import from text, favourites and the play history. Nothing is
// kept here: every call asks the service again with the stored token.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/context.hpp"
#include "core/json_read.hpp"
#include "services/records/collection_records.hpp"
#include "services/records/history_records.hpp"

namespace quillora::services {

// ---- playlists ------------------------------------------------------------------------------

[[nodiscard]] std::vector<MusicPlaylist> list_music_playlists(ServiceContext& ctx);
[[nodiscard]] std::vector<MusicPlaylistSong> list_music_playlist_songs(ServiceContext& ctx,
                                                                       const std::string& playlistId);

/// The new playlist's id: a text `data` as its content, any other value as its JSON text.
[[nodiscard]] std::string add_playlist(ServiceContext& ctx, const std::string& name,
                                       std::optional<std::int64_t> user_id);
void update_playlist(ServiceContext& ctx, const std::string& id, const std::string& name,
                     const std::optional<std::string>& cover_url);
void delete_playlist(ServiceContext& ctx, const std::string& id);
void add_songs_to_playlist(ServiceContext& ctx, const std::string& playlistId, const std::vector<std::string>& songIds);

/// The created playlist's text out of the reply's `data` (see add_playlist).
[[nodiscard]] std::string added_playlist_text(const json::Node& data);

// ---- cover upload and text import -----------------------------------------------------------

/// The name a file is sent under: the path's last normal component, or "cover.png" without one.
[[nodiscard]] std::string upload_file_name(std::string_view path);
/// A file name as it goes between the quotes of a part header: `"`, CR and LF as %22, %0D and
/// %0A, the way browsers write form file names.
[[nodiscard]] std::string escape_form_file_name(std::string_view name);
/// The whole content of a regular file. Throws Custom "读取文件失败: {}" for anything else
/// (missing, no access, a folder, a device, a pipe).
[[nodiscard]] std::string read_regular_file(const std::string& path);
/// A multipart/form-data body of one file part named "file" and no content type of its own.
[[nodiscard]] std::string file_form_body(const std::string& boundary, std::string_view file_name,
                                         std::string_view content);

[[nodiscard]] std::string upload_playlist_cover(ServiceContext& ctx, const std::string& filePath);
[[nodiscard]] std::string import_playlist_by_text(ServiceContext& ctx, const std::string& playlistName,
                                                  const std::string& songListText);

// ---- favourites and history -----------------------------------------------------------------

[[nodiscard]] std::vector<MusicFavorite> list_music_favorites(ServiceContext& ctx);
[[nodiscard]] MusicToggleFavoriteResult toggle_music_favorite(ServiceContext& ctx, const std::string& song_id);

void record_music_play_history(ServiceContext& ctx, const MusicRecordPlayInput& input);
/// The history as the page receives it.
[[nodiscard]] std::vector<MusicPlayHistory> list_music_play_histories(ServiceContext& ctx);

}  // namespace quillora::services
