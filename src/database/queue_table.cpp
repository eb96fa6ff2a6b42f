#include "database/queue_table.hpp"

#include <charconv>
#include <system_error>

namespace quillora::db {

namespace {

// Numbers that an older or foreign writer may have stored in any form: what cannot be read as a
// number falls back to the default instead of failing the load.
double lenient_number(const Statement& row, int col, double fallback) {
    switch (row.type(col)) {
    case ColumnType::Integer:
    case ColumnType::Real: return row.real(col);
    case ColumnType::Text: {
        const std::string text = row.raw_text(col);
        double value = 0;
        const char* first = text.data();
        const char* last = first + text.size();
        if (!text.empty() && *first == '+') ++first;
        auto [end, ec] = std::from_chars(first, last, value);
        if (ec == std::errc() && end == last && first != last) return value;
        return fallback;
    }
    case ColumnType::Blob:
    case ColumnType::Null: return fallback;
    }
    return fallback;
}

}  // namespace

std::string plain_decimal(double value) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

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
            // Volume and position go in as decimal texts; the REAL columns turn them into numbers.
            Statement upsert(
                conn,
                "INSERT INTO music_player_snapshot (id, current_track_id, current_index, play_mode, volume, "
                "current_time, updated_at) VALUES (1, ?1, ?2, ?3, ?4, ?5, datetime('now', 'localtime')) "
                "ON CONFLICT(id) DO UPDATE SET current_track_id = excluded.current_track_id, "
                "current_index = excluded.current_index, play_mode = excluded.play_mode, "
                "volume = excluded.volume, current_time = excluded.current_time, "
                "updated_at = excluded.updated_at");
            upsert.bind(1, snapshot.current_track_id)
                .bind(2, snapshot.current_index)
                .bind(3, std::string_view(snapshot.play_mode))
                .bind(4, std::string_view(plain_decimal(snapshot.volume)))
                .bind(5, std::string_view(plain_decimal(snapshot.current_time)));
            upsert.run();
        });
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
        Statement snap(conn,
                       "SELECT current_track_id, current_index, play_mode, volume, music_player_snapshot.current_time, "
                       "updated_at FROM music_player_snapshot WHERE id = 1");
        if (snap.step()) {
            PlayerSnapshot s;
            s.current_track_id = snap.optional_text(0);
            s.current_index = snap.integer(1);
            s.play_mode = snap.text(2);
            s.volume = lenient_number(snap, 3, 0.8);
            s.current_time = lenient_number(snap, 4, 0.0);
            s.updated_at = snap.optional_text(5);
            out.snapshot = std::move(s);
        }
        return out;
    });
}

}  // namespace quillora::db
