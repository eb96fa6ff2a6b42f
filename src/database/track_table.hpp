#pragma once
// The track table music_tracks and its one record, MusicTrack: a scanned local file or a
// prepared online song. Every query that returns tracks lists the columns of kTrackColumns (or
// track_columns(alias)) and reads each row with map_track_row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_read.hpp"
#include "database/db_state.hpp"

namespace quillora::db {

struct MusicTrack {
    std::string id;
    std::string source;  ///< "local" or "cloud"
    std::optional<std::string> remote_id;
    std::optional<std::string> library_id;
    std::string title;
    std::optional<std::string> artist_name;
    std::optional<std::string> album;
    std::optional<std::int64_t> duration;
    std::optional<std::string> cover_url;
    std::optional<std::string> lyric;
    std::optional<std::string> lyric_url;
    std::optional<std::string> audio_url;
    std::optional<std::string> local_path;
    std::optional<std::string> file_hash;
    bool is_available = true;
    bool is_favorited = false;
    /// Set by the table; empty in a record that has not been stored yet, and ignored by writes.
    std::string created_at;
    std::string updated_at;

    bool operator==(const MusicTrack&) const = default;
};

/// The 18 columns in record order, for "SELECT {} FROM music_tracks".
inline constexpr std::string_view kTrackColumns =
    "id, source, remote_id, library_id, title, artist_name, album, duration, cover_url, lyric, lyric_url, "
    "audio_url, local_path, file_hash, is_available, is_favorited, created_at, updated_at";

/// The 18 columns qualified with a table alias ("t.id, t.source, ...").
[[nodiscard]] std::string track_columns(std::string_view alias);

/// Reads one row whose first 18 columns are those of kTrackColumns. Throws AppError::Database
/// when a column holds a type the record cannot take.
[[nodiscard]] MusicTrack map_track_row(const Statement& row);

/// Steps the statement to its end and maps every row; the first row that fails fails the whole.
[[nodiscard]] std::vector<MusicTrack> collect_tracks(Statement& stmt);

/// The record as a JSON object with its 18 keys in record order.
[[nodiscard]] json::Ordered track_to_json(const MusicTrack& track);
[[nodiscard]] json::Ordered tracks_to_json(const std::vector<MusicTrack>& tracks);
/// The same array as tracks_to_json, written straight to text: a large library's lists are
/// answered without building a value tree first.
[[nodiscard]] std::string tracks_to_json_text(const std::vector<MusicTrack>& tracks);
/// The same, moving the texts out of the records (the list is left empty).
[[nodiscard]] json::Ordered tracks_to_json(std::vector<MusicTrack>&& tracks);

/// The prepared upsert of music_tracks, for callers that write many rows under one lock and one
/// transaction (the folder scan). Must not outlive the connection.
class TrackWriter {
public:
    explicit TrackWriter(Connection& conn);
    /// Inserts the record, or replaces the stored row with the same id. A stored favourite mark
    /// of a local track survives a write that carries none, and a stored local_path or file_hash
    /// survives a write that carries none. Throws AppError::Database.
    void write(const MusicTrack& track);

private:
    Statement m_stmt;
};

/// Writes one record under the lock (one statement). Throws AppError.
void upsert_track(DbState& state, const MusicTrack& track);

/// The row with this id, or none. Throws AppError.
[[nodiscard]] std::optional<MusicTrack> find_track_by_id(DbState& state, std::string_view id);

// ---- the track lists ------------------------------------------------------------------------
// Each holds the lock for its one query, the reading of every row included.

/// Local tracks by title (ASCII case folded).
[[nodiscard]] std::vector<MusicTrack> list_local_tracks(DbState& state);
/// Local tracks whose title, artist, album or path is LIKE the pattern, by title.
[[nodiscard]] std::vector<MusicTrack> search_local_tracks(DbState& state, std::string_view like_pattern);
/// Favourites, local and online, the most recently changed first.
[[nodiscard]] std::vector<MusicTrack> list_favorite_tracks(DbState& state);
/// Tracks with a file on disk (scanned or cached), the most recently changed first.
[[nodiscard]] std::vector<MusicTrack> list_downloaded_tracks(DbState& state);

/// Stores a track's availability and stamps updated_at. Throws AppError.
void set_track_availability(DbState& state, std::string_view id, bool available);
/// Flips the favourite mark under one acquisition of the lock and returns the new mark.
/// Throws NotFound when no row has the id, Database when the mark cannot be read or written.
bool toggle_track_favorite(DbState& state, std::string_view id);

/// Points an online track's row at its cached audio file and marks it available. The number of
/// changed rows is not examined. Throws AppError.
void set_track_cached_file(DbState& state, std::string_view id, std::string_view local_path);

}  // namespace quillora::db
