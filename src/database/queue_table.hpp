#pragma once
// The stored play queue (music_play_queue, one row per entry) and the single player snapshot
// row (music_player_snapshot, id 1).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record_schema.hpp"
#include "database/db_state.hpp"
#include "database/track_table.hpp"

namespace quillora::db {

/// The player's state: what the page saves (MusicPlayerSnapshotInput) and, with the time of the
/// save, what it loads (MusicPlayerSnapshot).
struct PlayerSnapshot {
    std::optional<std::string> current_track_id;
    std::int64_t current_index = -1;
    std::string play_mode;
    double volume = 0.8;
    double current_time = 0;
    std::optional<std::string> updated_at;  ///< set by the table; ignored by the write

    bool operator==(const PlayerSnapshot&) const = default;
};

/// The play modes a snapshot may hold.
inline constexpr std::string_view kPlayModes[] = {"sequence", "repeat_one", "repeat_all", "shuffle"};

/// Both forms of the snapshot, and its row of music_player_snapshot (the keys in snake case).
[[nodiscard]] const RecordSchema<PlayerSnapshot>& schema_of(records::Tag<PlayerSnapshot>);

/// What load_play_queue gives the page (LoadPlayQueueResult).
struct StoredPlayQueue {
    std::vector<MusicTrack> queue;
    std::optional<PlayerSnapshot> snapshot;
};
[[nodiscard]] const RecordSchema<StoredPlayQueue>& schema_of(records::Tag<StoredPlayQueue>);

/// The most entries a queue holds: a save of more is refused, and a load reads no more (a queue
/// stored by an older version may be longer).
inline constexpr std::size_t kMaxQueueEntries = 100'000;

/// Replaces the whole queue and the snapshot in one transaction, under one acquisition of the
/// lock; a failure rolls both back. Throws AppError.
void replace_play_queue(DbState& state, const std::vector<std::string>& track_ids, const PlayerSnapshot& snapshot);

/// Replaces the snapshot alone; the stored queue stays as it is. A save of the position while the
/// queue is unchanged writes one small row instead of every entry again. Throws AppError.
void replace_player_snapshot(DbState& state, const PlayerSnapshot& snapshot);

/// The queue's tracks in queue order (entries without a track row are left out), at most
/// kMaxQueueEntries of them, and the snapshot, if one was saved. Throws AppError.
[[nodiscard]] StoredPlayQueue load_play_queue(DbState& state);

}  // namespace quillora::db
