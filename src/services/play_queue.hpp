#pragma once
// The player's queue and state, saved by the page so that both survive a restart.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record_schema.hpp"
#include "database/db_state.hpp"
#include "database/queue_table.hpp"

namespace quillora::services {

/// The `input` argument of save_play_queue.
struct SavePlayQueueInput {
    std::vector<std::string> queue_track_ids;
    db::PlayerSnapshot snapshot;
};

[[nodiscard]] const RecordSchema<SavePlayQueueInput>& schema_of(records::Tag<SavePlayQueueInput>);

/// The longest queue that is saved; the page loads it at every start.
inline constexpr std::size_t kMaxQueueEntries = db::kMaxQueueEntries;

/// Checks the play mode and the queue's length, tidies the snapshot and replaces the stored
/// queue. Throws AppError.
void save_play_queue(db::DbState& state, const SavePlayQueueInput& input);
/// The same checks and tidying for the snapshot alone, which replaces the stored one; the stored
/// queue stays. The page sends this while its queue is the one it saved last. Throws AppError.
void save_player_snapshot(db::DbState& state, const db::PlayerSnapshot& input);
[[nodiscard]] db::StoredPlayQueue load_play_queue(db::DbState& state);

/// The answer of load_play_queue as its schema writes it, written straight to text:
/// no value tree of the tracks is built, so its memory follows the answer's size.
[[nodiscard]] std::string stored_queue_json_text(const db::StoredPlayQueue& stored);

}  // namespace quillora::services
