#pragma once
// The first scan's write: tens of thousands of new rows into music_tracks at once, and the
// connection's settings for the length of a scan.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "database/db_state.hpp"
#include "database/track_table.hpp"

namespace quillora::db {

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

/// Writes `count` records that are mostly new rows (a first scan of a large folder), each handed
/// out by `track_at` in turn, under one acquisition of the lock and in one transaction. Inserting
/// tens of thousands of rows into each index tree one by one costs several times more than building
/// the tree once over sorted keys, so the table's secondary indexes are dropped inside the
/// transaction and built again after the inserts from their own stored definitions (whatever they
/// are, they come back the same). The rows go in in the given order. A write that fails ends the
/// writing, as in write_tracks: the rows before it stay written (the indexes are built over them
/// and the transaction committed), `failure` holds the error and the number of rows written is
/// returned. When SQLite rolls the whole transaction back itself (a full disk), the rows before the
/// failing one are written again in the usual way. A failure of the index builds or the commit
/// rolls everything back, which leaves the rows and the indexes as they were, and is thrown.
/// `written`, when given, is called with the number of rows written so far after each write, while
/// the lock is held: it must not use the database. Throws AppError.
std::size_t write_new_tracks(DbState& state, std::size_t count, const TrackAt& track_at,
                             std::optional<AppError>& failure, const std::function<void(std::size_t)>& written = {});

}  // namespace quillora::db
