#pragma once
// The page's views of the track table: local tracks (with a check that each file is still
// there), a search over them, favourites and tracks with a file on disk; and the favourite mark.

#include <string>
#include <string_view>
#include <vector>

#include "database/db_state.hpp"
#include "database/track_table.hpp"

namespace quillora::services {

/// Checks each local track's file and stores the new availability of those that changed. The
/// returned records carry the new value; a failed store is dropped (the next list tries again).
void refresh_track_availability(db::DbState& state, std::vector<db::MusicTrack>& tracks);

[[nodiscard]] std::vector<db::MusicTrack> list_local_tracks(db::DbState& state);
/// A keyword of blanks lists every local track; otherwise "%keyword%" is matched with LIKE, so
/// "%" and "_" in the keyword act as wildcards.
[[nodiscard]] std::vector<db::MusicTrack> search_local_tracks(db::DbState& state, std::string_view keyword);
/// The two lists above as the text of their JSON answers (the text tracks_to_json_text writes
/// for them), read without building a record per track: a library's answer of tens of thousands
/// of tracks.
[[nodiscard]] std::string list_local_tracks_json(db::DbState& state);
[[nodiscard]] std::string search_local_tracks_json(db::DbState& state, std::string_view keyword);
[[nodiscard]] std::vector<db::MusicTrack> list_favorite_tracks(db::DbState& state);
[[nodiscard]] std::vector<db::MusicTrack> list_downloaded_tracks(db::DbState& state);
/// Flips the mark and returns the new one. Throws NotFound for an unknown id.
bool toggle_track_favorite(db::DbState& state, std::string_view track_id);

}  // namespace quillora::services
