// The local library: music folders and their scan, the local track lists and favourites, and the
// saved play queue.

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"
#include "database/library_table.hpp"
#include "database/track_record.hpp"
#include "database/track_table.hpp"
#include "services/library_scan.hpp"
#include "services/local_tracks.hpp"
#include "services/play_queue.hpp"
#include "services/records/track_records.hpp"

namespace quillora::commands {

namespace {

// Filled field by field from the request by arg::text and arg::optional_text; name is read as an
// optional text, so it is a std::optional and a library may be added without one.
struct AddMusicLibraryInput {
    std::string path;
    std::optional<std::string> name;
};

// The page sends the key libraryId; the row's arg::text binding maps it onto this snake-case
// member.
struct ScanMusicLibraryInput {
    std::string library_id;
};

struct KeywordInput {
    std::string keyword;
};

struct TrackIdInput {
    std::string track_id;
};

db::MusicLibrary add_music_library(CommandContext& ctx, const AddMusicLibraryInput& in) {
    return services::add_music_library(ctx.state(), in.path, in.name);
}

std::vector<db::MusicLibrary> list_music_libraries(CommandContext& ctx) { return db::list_libraries(ctx.state()); }

// A Sync row, so the whole scan runs on the caller's thread or on the in-order lane, and every
// synchronous request behind it waits until it answers.
services::ScanMusicLibraryResult scan_music_library(CommandContext& ctx, const ScanMusicLibraryInput& in) {
    EventSink& events = ctx.app().events();
    // Each progress value is written as JSON and emitted under kScanProgressEvent through the
    // app's event sink, so the page can follow the scan while this command's answer is still
    // pending.
    const auto report = [&events](const services::MusicScanProgress& progress) {
        events.emit(services::kScanProgressEvent, records::value_of(progress));
    };
    return services::scan_music_library(ctx.state(), in.library_id, report);
}

// Returns JSON text the service already wrote, so the answer skips the value tree, yet the
// contract still calls its type a list of MusicTrack; the text is not checked against that type
// here.
JsonText<std::vector<db::MusicTrack>> list_local_tracks(CommandContext& ctx) {
    return {services::list_local_tracks_json(ctx.state())};
}

JsonText<std::vector<db::MusicTrack>> search_local_tracks(CommandContext& ctx, const KeywordInput& in) {
    return {services::search_local_tracks_json(ctx.state(), in.keyword)};
}

bool toggle_track_favorite(CommandContext& ctx, const TrackIdInput& in) {
    return db::toggle_track_favorite(ctx.state(), in.track_id);
}

JsonText<std::vector<db::MusicTrack>> list_favorite_tracks(CommandContext& ctx) {
    return {services::list_favorite_tracks_json(ctx.state())};
}

JsonText<std::vector<db::MusicTrack>> list_downloaded_tracks(CommandContext& ctx) {
    return {services::list_downloaded_tracks_json(ctx.state())};
}

// A void body: the page receives null once the queue is saved.
void save_play_queue(CommandContext& ctx, const services::SavePlayQueueInput& in) {
    services::save_play_queue(ctx.state(), in);
}

void save_player_snapshot(CommandContext& ctx, const db::PlayerSnapshot& in) {
    services::save_player_snapshot(ctx.state(), in);
}

// The loaded queue is written to JSON text at once and answered as is, typed as StoredPlayQueue in
// the contract.
JsonText<db::StoredPlayQueue> load_play_queue(CommandContext& ctx) {
    return {services::stored_queue_json_text(services::load_play_queue(ctx.state()))};
}

}  // namespace

// Every row here is synchronous and reads the database state, so these requests run one at a time
// in arrival order; the arg::whole rows take their whole record under the key input.
void add_library_commands(std::vector<CommandRow>& rows) {
    rows.push_back(command(
        "add_music_library", RunMode::Sync, true,
        {arg::text("path", &AddMusicLibraryInput::path), arg::optional_text("name", &AddMusicLibraryInput::name)},
        add_music_library));
    rows.push_back(command("list_music_libraries", RunMode::Sync, true, list_music_libraries));
    rows.push_back(command("scan_music_library", RunMode::Sync, true,
                           {arg::text("libraryId", &ScanMusicLibraryInput::library_id)}, scan_music_library));
    rows.push_back(command("list_local_tracks", RunMode::Sync, true, list_local_tracks));
    rows.push_back(command("search_local_tracks", RunMode::Sync, true, {arg::text("keyword", &KeywordInput::keyword)},
                           search_local_tracks));
    rows.push_back(command("save_play_queue", RunMode::Sync, true,
                           {arg::whole("input", records::schema_for<services::SavePlayQueueInput>())},
                           save_play_queue));
    rows.push_back(command("save_player_snapshot", RunMode::Sync, true,
                           {arg::whole("input", records::schema_for<db::PlayerSnapshot>())}, save_player_snapshot));
    rows.push_back(command("load_play_queue", RunMode::Sync, true, load_play_queue));
    rows.push_back(command("toggle_track_favorite", RunMode::Sync, true,
                           {arg::text("trackId", &TrackIdInput::track_id)}, toggle_track_favorite));
    rows.push_back(command("list_favorite_tracks", RunMode::Sync, true, list_favorite_tracks));
    rows.push_back(command("list_downloaded_tracks", RunMode::Sync, true, list_downloaded_tracks));
}

}  // namespace quillora::commands
