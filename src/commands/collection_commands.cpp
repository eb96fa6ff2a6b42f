// The signed-in user's collections: playlists and their songs, playlist changes, the cover
// upload, the import from text, online favourites and the play history.

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"
#include "services/collections.hpp"

namespace quillora::commands {

namespace {

template <class T>
json::Ordered array_of(const std::vector<T>& items) {
    json::Ordered out = json::Ordered::array();
    for (const T& item : items) out.push_back(services::to_json(item));
    return out;
}

json::Ordered list_music_playlists(CommandContext& ctx, const Args&) {
    return array_of(services::list_music_playlists(ctx));
}

json::Ordered list_music_playlist_songs(CommandContext& ctx, const Args& args) {
    return array_of(services::list_music_playlist_songs(ctx, args.text("playlistId")));
}

json::Ordered add_playlist(CommandContext& ctx, const Args& args) {
    return services::add_playlist(ctx, args.text("name"), args.optional_int("userId"));
}

json::Ordered update_playlist(CommandContext& ctx, const Args& args) {
    services::update_playlist(ctx, args.text("id"), args.text("name"), args.optional_text("coverUrl"));
    return nullptr;
}

json::Ordered delete_playlist(CommandContext& ctx, const Args& args) {
    services::delete_playlist(ctx, args.text("id"));
    return nullptr;
}

json::Ordered add_songs_to_playlist(CommandContext& ctx, const Args& args) {
    services::add_songs_to_playlist(ctx, args.text("playlistId"), args.text_list("songIds"));
    return nullptr;
}

json::Ordered upload_playlist_cover(CommandContext& ctx, const Args& args) {
    return services::upload_playlist_cover(ctx, args.text("filePath"));
}

json::Ordered import_playlist_by_text(CommandContext& ctx, const Args& args) {
    return services::import_playlist_by_text(ctx, args.text("playlistName"), args.text("songListText"));
}

json::Ordered list_music_favorites(CommandContext& ctx, const Args&) {
    return array_of(services::list_music_favorites(ctx));
}

json::Ordered toggle_music_favorite(CommandContext& ctx, const Args& args) {
    return services::to_json(services::toggle_music_favorite(ctx, args.text("songId")));
}

json::Ordered record_music_play_history(CommandContext& ctx, const Args& args) {
    services::record_music_play_history(ctx, args.record<services::MusicRecordPlayInput>("input"));
    return nullptr;
}

json::Ordered list_music_play_histories(CommandContext& ctx, const Args&) {
    return services::list_music_play_histories(ctx);
}

}  // namespace

void add_collection_commands(std::vector<CommandRow>& rows) {
    rows.push_back({"toggle_music_favorite", RunMode::Async, true, {ArgSpec::text("songId")}, toggle_music_favorite});
    rows.push_back({"list_music_favorites", RunMode::Async, true, {}, list_music_favorites});
    rows.push_back({"record_music_play_history",
                    RunMode::Async,
                    true,
                    {ArgSpec::record("input", services::music_record_play_input_record())},
                    record_music_play_history});
    rows.push_back({"list_music_play_histories", RunMode::Async, true, {}, list_music_play_histories});
    rows.push_back({"list_music_playlists", RunMode::Async, true, {}, list_music_playlists});
    rows.push_back(
        {"list_music_playlist_songs", RunMode::Async, true, {ArgSpec::text("playlistId")}, list_music_playlist_songs});
    rows.push_back({"add_playlist",
                    RunMode::Async,
                    true,
                    {ArgSpec::text("name"), ArgSpec::optional_int("userId")},
                    add_playlist});
    rows.push_back({"update_playlist",
                    RunMode::Async,
                    true,
                    {ArgSpec::text("id"), ArgSpec::text("name"), ArgSpec::optional_text("coverUrl")},
                    update_playlist});
    rows.push_back({"delete_playlist", RunMode::Async, true, {ArgSpec::text("id")}, delete_playlist});
    rows.push_back({"add_songs_to_playlist",
                    RunMode::Async,
                    true,
                    {ArgSpec::text("playlistId"), ArgSpec::text_list("songIds")},
                    add_songs_to_playlist});
    rows.push_back(
        {"upload_playlist_cover", RunMode::Async, true, {ArgSpec::text("filePath")}, upload_playlist_cover});
    rows.push_back({"import_playlist_by_text",
                    RunMode::Async,
                    true,
                    {ArgSpec::text("playlistName"), ArgSpec::text("songListText")},
                    import_playlist_by_text});
}

}  // namespace quillora::commands
