#include "database/queue_table.hpp"

#include <algorithm>

#include "database/record_rows.hpp"
#include "database/track_record.hpp"

namespace quillora::db {

const RecordSchema<PlayerSnapshot>& schema_of(records::Tag<PlayerSnapshot>) {
    namespace k = json::kinds;
    static const RecordSchema<PlayerSnapshot> schema(
        "MusicPlayerSnapshot",
        {
            records::field("currentTrackId", &PlayerSnapshot::current_track_id, k::optional_text()),
            records::field("currentIndex", &PlayerSnapshot::current_index, k::i64()),
            records::field("playMode", &PlayerSnapshot::play_mode,
                           k::text_among({kPlayModes[0], kPlayModes[1], kPlayModes[2], kPlayModes[3]})),
            records::field("volume", &PlayerSnapshot::volume, k::f64()),
            records::field("currentTime", &PlayerSnapshot::current_time, k::f64()),
            records::stamped("updatedAt", &PlayerSnapshot::updated_at, k::optional_text()),
        },
        "MusicPlayerSnapshotInput");
    return schema;
}

const RecordSchema<StoredPlayQueue>& schema_of(records::Tag<StoredPlayQueue>) {
    namespace k = json::kinds;
    static const RecordSchema<StoredPlayQueue> schema(
        "LoadPlayQueueResult",
        {records::field("queue", &StoredPlayQueue::queue, k::list_of(schema_of(records::Tag<MusicTrack>()).kind())),
         records::field("snapshot", &StoredPlayQueue::snapshot,
                        k::optional(schema_of(records::Tag<PlayerSnapshot>()).kind()))});
    return schema;
}

namespace {

const RecordSchema<PlayerSnapshot>& snapshot_schema() { return schema_of(records::Tag<PlayerSnapshot>()); }

constexpr std::string_view kSnapshotTable = "music_player_snapshot";

// The one row (id 1) with every column of the record: the page's values bound, the time stamps
// written as the time of the save; a clash replaces them all.
std::string snapshot_upsert_sql() {
    const std::vector<std::string> all = snapshot_schema().columns();
    const std::vector<std::string> bound = snapshot_schema().bound_columns();
    std::string values;
    std::string updates;
    for (const std::string& column : all) {
        const bool is_bound = std::find(bound.begin(), bound.end(), column) != bound.end();
        values += ", ";
        if (is_bound) values += "?" + std::to_string(std::find(bound.begin(), bound.end(), column) - bound.begin() + 1);
        else values += "datetime('now', 'localtime')";
        updates += (updates.empty() ? "" : ", ") + column + " = excluded." + column;
    }
    return "INSERT INTO " + std::string(kSnapshotTable) + " (id, " + join_columns(all) + ") VALUES (1" + values +
           ") ON CONFLICT(id) DO UPDATE SET " + updates;
}

// Volume and position go in as decimal texts; the REAL columns turn them into numbers.
void upsert_snapshot(Connection& conn, const PlayerSnapshot& snapshot) {
    static const std::string sql = snapshot_upsert_sql();
    Statement upsert(conn, sql);
    bind_record(snapshot_schema(), upsert, snapshot);
    upsert.run();
}

}  // namespace

void replace_play_queue(DbState& state, const std::vector<std::string>& track_ids, const PlayerSnapshot& snapshot) {
    state.with([&](Connection& conn) {
        in_transaction(conn, [&] {
            conn.execute_batch("DELETE FROM music_play_queue");
            Statement insert(conn, "INSERT INTO music_play_queue (track_id, position) VALUES (?1, ?2)");
            for (std::size_t k = 0; k < track_ids.size(); ++k) {
                insert.reset();
                insert.bind(1, std::string_view(track_ids[k])).bind(2, static_cast<std::int64_t>(k));
                insert.run();
            }
            upsert_snapshot(conn, snapshot);
        });
    });
}

void replace_player_snapshot(DbState& state, const PlayerSnapshot& snapshot) {
    state.with([&](Connection& conn) {
        // The page saves the position every five seconds while a song plays, each save replacing
        // the one before. Its commit does not wait for the disk: the log's page is in the
        // system's hands once written, so a crash of the program loses nothing, and a power cut
        // at most the position of the last moments (the log's checksums drop a torn page; the
        // database stays whole). The next commit that syncs, or the system's own write-back,
        // takes it to the disk. Waiting for the disk cost more than the rest of the save.
        Statement read(conn, "PRAGMA synchronous");
        const std::int64_t synchronous = read.step() ? read.integer(0) : 2;
        conn.execute_batch("PRAGMA synchronous = NORMAL");
        try {
            // One statement: SQLite's own transaction around it is all there is to roll back.
            upsert_snapshot(conn, snapshot);
        } catch (...) {
            conn.execute_batch("PRAGMA synchronous = " + std::to_string(synchronous));
            throw;
        }
        conn.execute_batch("PRAGMA synchronous = " + std::to_string(synchronous));
    });
}

StoredPlayQueue load_play_queue(DbState& state) {
    return state.with([&](Connection& conn) {
        StoredPlayQueue out;
        Statement queue(conn, "SELECT " + track_columns("t") +
                                  " FROM music_play_queue q JOIN music_tracks t ON t.id = q.track_id "
                                  "ORDER BY q.position ASC LIMIT " +
                                  std::to_string(kMaxQueueEntries));
        out.queue = collect_tracks(queue);
        // current_time alone would be SQLite's keyword for the time of day; the table's name
        // makes it the column.
        Statement snap(conn, "SELECT " + column_list(snapshot_schema(), kSnapshotTable) + " FROM " +
                                 std::string(kSnapshotTable) + " WHERE id = 1");
        if (snap.step()) out.snapshot = read_row(snapshot_schema(), snap);
        return out;
    });
}

}  // namespace quillora::db
