/*
 * Checks and stores the player's queue and snapshot for the page, and writes the stored pair back
 * as JSON text. Both save paths here pass the snapshot through tidied before anything is written.
 * The stored snapshot therefore has a known mode, a trimmed or absent track id, a volume within
 * 0..1 and a position of 0 or more. save_play_queue also caps the queue's length before it
 * replaces the stored queue.
 */
#include "services/play_queue.hpp"

#include <algorithm>
#include <string_view>

#include "core/app_error.hpp"
#include "core/text.hpp"
#include "services/records/track_records.hpp"

namespace quillora::services {

namespace k = json::kinds;

// The snapshot is read with the database's own PlayerSnapshot input kind, so its fields and kinds
// follow the table's schema rather than a separate definition here.
const RecordSchema<SavePlayQueueInput>& schema_of(records::Tag<SavePlayQueueInput>) {
    static const RecordSchema<SavePlayQueueInput> schema(
        "SavePlayQueueInput", {records::field("queueTrackIds", &SavePlayQueueInput::queue_track_ids, k::text_list()),
                               records::field("snapshot", &SavePlayQueueInput::snapshot,
                                              db::schema_of(records::Tag<db::PlayerSnapshot>()).input_kind())});
    return schema;
}

namespace {

// The snapshot as it is stored: the mode checked, the track id trimmed (blank: none), the volume
// held to 0..1 and the position to 0 and up. Throws AppError for a mode outside the four.
db::PlayerSnapshot tidied(const db::PlayerSnapshot& in) {
    // The mode is checked first, so a bad mode fails before any other field is copied.
    if (std::find(std::begin(db::kPlayModes), std::end(db::kPlayModes), in.play_mode) == std::end(db::kPlayModes))
        throw AppError::invalid_input("unsupported play mode: " + in.play_mode);
    db::PlayerSnapshot snapshot;
    // A track id of only blanks, such as "  ", leaves the snapshot with no current track rather
    // than an empty id.
    if (in.current_track_id) {
        const std::string_view trimmed = text::trim(*in.current_track_id);
        if (!trimmed.empty()) snapshot.current_track_id = std::string(trimmed);
    }
    snapshot.current_index = in.current_index;
    snapshot.play_mode = in.play_mode;
    // For example, a volume of 1.3 is stored as 1.0 and -0.2 as 0.0.
    snapshot.volume = std::clamp(in.volume, 0.0, 1.0);
    snapshot.current_time = std::max(in.current_time, 0.0);
    return snapshot;
}

}  // namespace

void save_play_queue(db::DbState& state, const SavePlayQueueInput& input) {
    // The snapshot is tidied before the length check, so a bad play mode is reported ahead of an
    // over-long queue. Neither failure writes anything.
    const db::PlayerSnapshot snapshot = tidied(input.snapshot);
    // A queue of exactly kMaxQueueEntries ids is accepted; one more fails.
    if (input.queue_track_ids.size() > kMaxQueueEntries)
        throw AppError::invalid_input("play queue too long: " + std::to_string(input.queue_track_ids.size()) +
                                      " entries, at most " + std::to_string(kMaxQueueEntries));
    db::replace_play_queue(state, input.queue_track_ids, snapshot);
}

void save_player_snapshot(db::DbState& state, const db::PlayerSnapshot& input) {
    db::replace_player_snapshot(state, tidied(input));
}

db::StoredPlayQueue load_play_queue(db::DbState& state) { return db::load_play_queue(state); }

// Builds the text by hand around the two parts. For example, a stored empty queue with no snapshot
// gives {"queue":[],"snapshot":null}.
std::string stored_queue_json_text(const db::StoredPlayQueue& stored) {
    const auto& snapshot = db::schema_of(records::Tag<db::PlayerSnapshot>());
    std::string out = "{\"queue\":";
    out += tracks_to_json_text(stored.queue);
    out += ",\"snapshot\":";
    out += stored.snapshot ? json::dump(snapshot.write(*stored.snapshot)) : std::string("null");
    out += '}';
    return out;
}

}  // namespace quillora::services
