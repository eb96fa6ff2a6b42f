#pragma once
// The track table music_tracks and its one record, MusicTrack: a scanned local file or a
// prepared online song. Every query that returns tracks lists the columns of track_columns() and
// reads each row with map_track_row. The columns, the row mapper, the upsert and both JSON writers
// are driven from one table of the record's fields, in track_table.cpp.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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

/// The 18 columns in record order ("id, source, ..."), for "SELECT {} FROM music_tracks".
[[nodiscard]] const std::string& track_columns();
/// The 18 columns qualified with a table alias ("t.id, t.source, ...").
[[nodiscard]] std::string track_columns(std::string_view alias);

/// Reads one row whose first 18 columns are those of track_columns(). Throws AppError::Database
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

/// The connection's settings for the length of a folder scan, which writes tens of thousands of
/// rows in a few large transactions: a page cache that holds the indexes being filled, sorts in
/// memory, no checkpoint between the transactions, and commits that leave the flush to the
/// operating system (the log stays consistent; the last commits could only be lost with the
/// machine's power, until the checkpoint). The destructor puts the settings back and hands the
/// checkpoint of what the scan wrote to the connection's helper thread, which syncs the log and
/// then the database file, so the scan does not wait for tens of megabytes to be copied.
class BulkTrackWrites {
public:
    /// Throws AppError when the lock is poisoned or a setting cannot be read.
    explicit BulkTrackWrites(DbState& state);
    BulkTrackWrites(const BulkTrackWrites&) = delete;
    BulkTrackWrites& operator=(const BulkTrackWrites&) = delete;
    ~BulkTrackWrites();

private:
    DbState& m_state;
    std::int64_t m_cache_size = 0;
    std::int64_t m_synchronous = 0;
    std::int64_t m_autocheckpoint = 0;
    std::int64_t m_temp_store = 0;
};

/// Writes many records that are mostly new rows (a first scan of a large folder) under one
/// acquisition of the lock and in one transaction. Inserting tens of thousands of rows into each
/// index tree one by one costs several times more than building the tree once over sorted keys,
/// so the table's secondary indexes are dropped inside the transaction and built again after the
/// inserts from their own stored definitions (whatever they are, they come back the same). The
/// rows go in in the given order. A write that fails ends the writing, as in write_tracks: the
/// rows before it stay written (the indexes are built over them and the transaction committed),
/// `failure` holds the error and the number of rows written is returned. When SQLite rolls the
/// whole transaction back itself (a full disk), the rows before the failing one are written
/// again in the usual way. A failure of the index builds or the commit rolls everything back,
/// which leaves the rows and the indexes as they were, and is thrown. `written`, when given, is
/// called with the number of rows written so far after each write, while the lock is held: it
/// must not use the database. Throws AppError.
std::size_t write_new_tracks(DbState& state, std::span<const MusicTrack> tracks, std::optional<AppError>& failure,
                             const std::function<void(std::size_t)>& written = {});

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

/// Local tracks by title (ASCII case folded).
[[nodiscard]] std::vector<MusicTrack> list_local_tracks(DbState& state);
/// Local tracks whose title, artist, album or path is LIKE the pattern, by title.
[[nodiscard]] std::vector<MusicTrack> search_local_tracks(DbState& state, std::string_view like_pattern);
/// Favourites, local and online, the most recently changed first.
[[nodiscard]] std::vector<MusicTrack> list_favorite_tracks(DbState& state);
/// Tracks with a file on disk (scanned or cached), the most recently changed first.
[[nodiscard]] std::vector<MusicTrack> list_downloaded_tracks(DbState& state);

/// A list of tracks read for its JSON answer, for lists of tens of thousands of tracks: each
/// row's values are copied into one buffer instead of records of their own (no allocation per
/// track, little memory to touch), and the answer text is written once, in list order, after the
/// availability check has had its say.
struct TrackListText {
    /// One column's value: raw[offset, offset + size), or null. Numbers are kept as their decimal
    /// text, and a flag as size 0 or 1.
    struct Cell {
        std::size_t offset = 0;
        std::uint32_t size = 0;
        bool null = true;
    };
    struct Row {
        std::array<Cell, 18> cells;
        std::uint64_t title_key[2] = {0, 0};  ///< the title's first bytes folded, for sorting
        bool local = false;
        bool available = false;
    };
    std::vector<Row> rows;  ///< in list order
    std::string raw;

    [[nodiscard]] std::string_view value(const Cell& cell) const {
        return std::string_view(raw).substr(cell.offset, cell.size);
    }
    [[nodiscard]] std::string_view id(const Row& row) const { return value(row.cells[0]); }
    [[nodiscard]] std::optional<std::string_view> path(const Row& row) const;
    /// The JSON array of the rows in their order, each with its current availability: the same
    /// text as tracks_to_json_text of the same rows read as records.
    [[nodiscard]] std::string json() const;
};

/// list_local_tracks, or search_local_tracks with the pattern, read into answer text: the same
/// rows in the same order, and a row that map_track_row refuses fails the whole list alike.
/// Throws AppError.
[[nodiscard]] TrackListText local_tracks_text(DbState& state, std::optional<std::string_view> like_pattern = {});

/// Stores a track's availability and stamps updated_at. Throws AppError.
void set_track_availability(DbState& state, std::string_view id, bool available);
/// Flips the favourite mark under one acquisition of the lock and returns the new mark.
/// Throws NotFound when no row has the id, Database when the mark cannot be read or written.
bool toggle_track_favorite(DbState& state, std::string_view id);

/// Points an online track's row at its cached audio file and marks it available. The number of
/// changed rows is not examined. Throws AppError.
void set_track_cached_file(DbState& state, std::string_view id, std::string_view local_path);

}  // namespace quillora::db
