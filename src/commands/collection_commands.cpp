// The signed-in user's collections: playlists and their songs, playlist changes, the cover
// upload, the import from text, online favourites and the play history.

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"
#include "services/collections.hpp"

namespace quillora::commands {

namespace {

// Bodies without an input record take only the context and return whatever the service answers.
std::vector<services::MusicPlaylist> list_music_playlists(CommandContext& ctx) {
    return services::list_music_playlists(ctx);
}

struct PlaylistSongsInput {
    std::string playlist_id;
};

// userId may be left out, in which case the service receives an empty optional.
struct AddPlaylistInput {
    std::string name;
    std::optional<std::int64_t> user_id;
};

// id and name are required while cover_url is optional, so an update must send the name even when
// only the cover changes.
struct UpdatePlaylistInput {
    std::string id;
    std::string name;
    std::optional<std::string> cover_url;
};

struct DeletePlaylistInput {
    std::string id;
};

// song_ids is bound with a text list spec, so songIds must be a list of text, not one string.
struct AddSongsToPlaylistInput {
    std::string playlist_id;
    std::vector<std::string> song_ids;
};

// The cover is named by a path in the arguments rather than sent as bytes.
struct UploadPlaylistCoverInput {
    std::string file_path;
};

// Both keys are required. The song list arrives as raw text, and all parsing of it is left to the
// service.
struct ImportPlaylistByTextInput {
    std::string playlist_name;
    std::string song_list_text;
};

struct ToggleMusicFavoriteInput {
    std::string song_id;
};

std::vector<services::MusicPlaylistSong> list_music_playlist_songs(CommandContext& ctx, const PlaylistSongsInput& in) {
    return services::list_music_playlist_songs(ctx, in.playlist_id);
}

std::string add_playlist(CommandContext& ctx, const AddPlaylistInput& in) {
    return services::add_playlist(ctx, in.name, in.user_id);
}

void update_playlist(CommandContext& ctx, const UpdatePlaylistInput& in) {
    services::update_playlist(ctx, in.id, in.name, in.cover_url);
}

void delete_playlist(CommandContext& ctx, const DeletePlaylistInput& in) { services::delete_playlist(ctx, in.id); }

void add_songs_to_playlist(CommandContext& ctx, const AddSongsToPlaylistInput& in) {
    services::add_songs_to_playlist(ctx, in.playlist_id, in.song_ids);
}

std::string upload_playlist_cover(CommandContext& ctx, const UploadPlaylistCoverInput& in) {
    return services::upload_playlist_cover(ctx, in.file_path);
}

std::string import_playlist_by_text(CommandContext& ctx, const ImportPlaylistByTextInput& in) {
    return services::import_playlist_by_text(ctx, in.playlist_name, in.song_list_text);
}

std::vector<services::MusicFavorite> list_music_favorites(CommandContext& ctx) {
    return services::list_music_favorites(ctx);
}

// The answer is the service's toggle result record, returned as given.
services::MusicToggleFavoriteResult toggle_music_favorite(CommandContext& ctx, const ToggleMusicFavoriteInput& in) {
    return services::toggle_music_favorite(ctx, in.song_id);
}

// Like login, play history takes the whole argument object under input, read against the service
// record's schema.
void record_music_play_history(CommandContext& ctx, const services::MusicRecordPlayInput& in) {
    services::record_music_play_history(ctx, in);
}

std::vector<services::MusicPlayHistory> list_music_play_histories(CommandContext& ctx) {
    return services::list_music_play_histories(ctx);
}

}  // namespace

// Favourites and history come first, then playlists, and this order is the one the command listing
// shows.
void add_collection_commands(std::vector<CommandRow>& rows) {
    rows.push_back(command("toggle_music_favorite", RunMode::Async, true,
                           {arg::text("songId", &ToggleMusicFavoriteInput::song_id)}, toggle_music_favorite));
    rows.push_back(command("list_music_favorites", RunMode::Async, true, list_music_favorites));
    // This row is asynchronous, so it runs on the service pool and the page gets its answer only
    // after the service call returns.
    rows.push_back(command("record_music_play_history", RunMode::Async, true,
                           {arg::whole("input", records::schema_for<services::MusicRecordPlayInput>())},
                           record_music_play_history));
    rows.push_back(command("list_music_play_histories", RunMode::Async, true, list_music_play_histories));
    rows.push_back(command("list_music_playlists", RunMode::Async, true, list_music_playlists));
    rows.push_back(command("list_music_playlist_songs", RunMode::Async, true,
                           {arg::text("playlistId", &PlaylistSongsInput::playlist_id)}, list_music_playlist_songs));
    // name is required and userId may be left out.
    rows.push_back(
        command("add_playlist", RunMode::Async, true,
                {arg::text("name", &AddPlaylistInput::name), arg::optional_int("userId", &AddPlaylistInput::user_id)},
                add_playlist));
    rows.push_back(command("update_playlist", RunMode::Async, true,
                           {arg::text("id", &UpdatePlaylistInput::id), arg::text("name", &UpdatePlaylistInput::name),
                            arg::optional_text("coverUrl", &UpdatePlaylistInput::cover_url)},
                           update_playlist));
    rows.push_back(
        command("delete_playlist", RunMode::Async, true, {arg::text("id", &DeletePlaylistInput::id)}, delete_playlist));
    // Both keys are required, and songIds must be a list.
    rows.push_back(command("add_songs_to_playlist", RunMode::Async, true,
                           {arg::text("playlistId", &AddSongsToPlaylistInput::playlist_id),
                            arg::text_list("songIds", &AddSongsToPlaylistInput::song_ids)},
                           add_songs_to_playlist));
    // The answer is the string the upload service returns.
    rows.push_back(command("upload_playlist_cover", RunMode::Async, true,
                           {arg::text("filePath", &UploadPlaylistCoverInput::file_path)}, upload_playlist_cover));
    // Both the playlist name and the song list text are required keys.
    rows.push_back(command("import_playlist_by_text", RunMode::Async, true,
                           {arg::text("playlistName", &ImportPlaylistByTextInput::playlist_name),
                            arg::text("songListText", &ImportPlaylistByTextInput::song_list_text)},
                           import_playlist_by_text));
}

}  // namespace quillora::commands
