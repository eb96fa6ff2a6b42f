#pragma once
// The player's queue and state, saved by the page so that both survive a restart.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_read.hpp"
#include "database/db_state.hpp"
#include "database/queue_table.hpp"

namespace quillora::services {

struct MusicPlayerSnapshotInput {
    std::optional<std::string> current_track_id;
    std::int64_t current_index = -1;
    std::string play_mode;
    double volume = 0;
    double current_time = 0;
};

struct SavePlayQueueInput {
    std::vector<std::string> queue_track_ids;
    MusicPlayerSnapshotInput snapshot;
};

/// How the IPC argument `input` of save_play_queue is read.
[[nodiscard]] const json::Record<MusicPlayerSnapshotInput>& snapshot_input_record();
[[nodiscard]] const json::Record<SavePlayQueueInput>& save_play_queue_input_record();

/// The longest queue that is saved; the page loads it at every start.
inline constexpr std::size_t kMaxQueueEntries = db::kMaxQueueEntries;

/// Checks the play mode and the queue's length, tidies the snapshot and replaces the stored
/// queue. Throws AppError.
void save_play_queue(db::DbState& state, const SavePlayQueueInput& input);
[[nodiscard]] db::StoredPlayQueue load_play_queue(db::DbState& state);

[[nodiscard]] json::Ordered snapshot_to_json(const db::PlayerSnapshot& snapshot);
/// The answer of load_play_queue, {"queue": [...], "snapshot": ...}, written straight to text:
/// no value tree of the tracks is built, so its memory follows the answer's size.
[[nodiscard]] std::string stored_queue_json_text(const db::StoredPlayQueue& stored);

}  // namespace quillora::services
