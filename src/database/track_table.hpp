#pragma once
// The track table music_tracks and its one record, MusicTrack: a scanned local file or a
// prepared online song. Every query that returns tracks as records lists the columns of
// track_columns() and reads each row with map_track_row. The columns, the row mapper and the
// upsert are driven from the one table of the record's fields (track_fields.hpp). The first scan's
// bulk write is in track_bulk_write.hpp, the local lists read into answer text in
// track_list_text.hpp, and the record's JSON forms with the services' records.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

/// The 18 columns in record order ("id, source, ..."), for "SELECT {} FROM music_tracks".
[[nodiscard]] const std::string& track_columns();
/// The 18 columns qualified with a table alias ("t.id, t.source, ...").
[[nodiscard]] std::string track_columns(std::string_view alias);

/// Reads one row whose first 18 columns are those of track_columns(). Throws AppError::Database
/// when a column holds a type the record cannot take.
[[nodiscard]] MusicTrack map_track_row(const Statement& row);

/// Steps the statement to its end and maps every row; the first row that fails fails the whole.
[[nodiscard]] std::vector<MusicTrack> collect_tracks(Statement& stmt);

/// The prepared upsert of music_tracks, for callers that write many rows under one lock and one
/// transaction (the folder scan). Must not outlive the connection.
class TrackWriter {
public:
    /// `mostly_new`: the rows are expected not to be stored yet (a first scan), so the in-place
    /// update is never tried first.
    explicit TrackWriter(Connection& conn, bool mostly_new = false);
    /// Inserts the record, or replaces the stored row with the same id. A stored favourite mark
    /// of a local track survives a write that carries none, and a stored local_path or file_hash
    /// survives a write that carries none. Throws AppError::Database.
    void write(const MusicTrack& track);

private:
    static constexpr std::size_t kMissesBeforeProbing = 64;
    static constexpr std::size_t kProbeEvery = 16;

    Connection& m_conn;
    Statement m_touch;
    Statement m_upsert;
    bool m_mostly_new = false;
    std::size_t m_misses = 0;  ///< writes in a row that found no stored row to update in place
};

/// The number of rows in the table, and of those the scans of this folder wrote.
struct TrackCounts {
    std::size_t all = 0;
    std::size_t of_library = 0;
};
/// Throws AppError.
[[nodiscard]] TrackCounts count_tracks(DbState& state, std::string_view library_id);

/// Writes the records under one acquisition of the lock, in one transaction, and returns how many
/// were written. A write that fails ends the run: the records before it (in the given order) stay
/// written, and its error is handed back in `failure`. Throws AppError when not even those can be
/// kept (the commit fails) or the lock is poisoned.
[[nodiscard]] std::size_t write_tracks(DbState& state, std::span<const MusicTrack> tracks,
                                       std::optional<AppError>& failure);

/// The record at an index of a run of writes, for writers of tens of thousands of rows that fill
/// one record again and again rather than hold a record per row (which costs more in allocations
/// and fresh memory than the inserts themselves). The record must stay as it is until the next
/// call. It may be asked for again for the same index.
using TrackAt = std::function<const MusicTrack&(std::size_t)>;

/// After SQLite rolled a transaction of writes back by itself (a full disk, an I/O error): writes
/// the `count` records that came before the failing one again, in a transaction of their own, so
/// that what came before the failure stays, and returns how many are written (none when this
/// transaction is lost as well). The caller holds the lock.
std::size_t write_tracks_again(Connection& conn, std::size_t count, const TrackAt& track_at);

/// The number of rows in the table, which bounds every list: growing a list of tens of thousands
/// of tracks step by step moves them several times, and reserved memory that is never written
/// costs nothing. The caller holds the lock. Throws AppError::Database.
[[nodiscard]] std::size_t track_row_count(Connection& conn);

/// Writes one record under the lock (one statement). Throws AppError.
void upsert_track(DbState& state, const MusicTrack& track);

/// Stores the records whose ids have no row yet, under one acquisition of the lock and in one
/// transaction, and returns how many were added; a row that exists keeps every value. Throws
/// AppError (nothing is written then).
std::size_t insert_missing_tracks(DbState& state, std::span<const MusicTrack> tracks);

/// The row with this id, or none. Throws AppError.
[[nodiscard]] std::optional<MusicTrack> find_track_by_id(DbState& state, std::string_view id);

// ---- the track lists ------------------------------------------------------------------------
// Each holds the lock for its one query, the reading of every row included.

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
