#pragma once
// The page's views of the track table: local tracks (with a check that each file is still
// there), a search over them, favourites and tracks with a file on disk.

#include <string>
#include <string_view>
#include <vector>

#include "database/db_state.hpp"
#include "database/track_table.hpp"

namespace quillora::services {

/// The local tracks by title (ASCII case folded), as the text of their JSON answer, read without
/// building a record per track: a library's answer of tens of thousands of tracks. Each local
/// track's file is checked on the way out; the answer carries what the check found, and the rows
/// whose availability changed store it (a failed store is dropped; the next list tries again).
[[nodiscard]] std::string list_local_tracks_json(db::DbState& state);
/// The same for the local tracks whose title, artist, album or path matches the keyword. A
/// keyword of blanks lists every local track; otherwise "%keyword%" is matched with LIKE, so "%"
/// and "_" in the keyword act as wildcards.
[[nodiscard]] std::string search_local_tracks_json(db::DbState& state, std::string_view keyword);
/// The favourite tracks, as the text of their JSON answer.
[[nodiscard]] std::string list_favorite_tracks_json(db::DbState& state);
/// The tracks with a file on disk, as the text of their JSON answer.
[[nodiscard]] std::string list_downloaded_tracks_json(db::DbState& state);

}  // namespace quillora::services
