#include "services/play_queue.hpp"

#include <algorithm>
#include <string_view>

#include "core/app_error.hpp"
#include "core/text.hpp"
#include "services/records/track_records.hpp"

namespace quillora::services {

const json::Record<MusicPlayerSnapshotInput>& snapshot_input_record() {
    namespace k = json::kinds;
    static const json::Record<MusicPlayerSnapshotInput> record(
        "MusicPlayerSnapshotInput",
        {json::field("currentTrackId", &MusicPlayerSnapshotInput::current_track_id, k::optional_text()),
         json::field("currentIndex", &MusicPlayerSnapshotInput::current_index, k::i64()),
         json::field("playMode", &MusicPlayerSnapshotInput::play_mode, k::text()),
         json::field("volume", &MusicPlayerSnapshotInput::volume, k::f64()),
         json::field("currentTime", &MusicPlayerSnapshotInput::current_time, k::f64())});
    return record;
}

const json::Record<SavePlayQueueInput>& save_play_queue_input_record() {
    namespace k = json::kinds;
    static const json::Record<SavePlayQueueInput> record(
        "SavePlayQueueInput", {json::field("queueTrackIds", &SavePlayQueueInput::queue_track_ids, k::text_list()),
                               json::field("snapshot", &SavePlayQueueInput::snapshot, snapshot_input_record().kind())});
    return record;
}

void save_play_queue(db::DbState& state, const SavePlayQueueInput& input) {
    const MusicPlayerSnapshotInput& in = input.snapshot;
    static constexpr std::string_view kModes[] = {"sequence", "repeat_one", "repeat_all", "shuffle"};
    if (std::find(std::begin(kModes), std::end(kModes), in.play_mode) == std::end(kModes))
        throw AppError::invalid_input("unsupported play mode: " + in.play_mode);
    if (input.queue_track_ids.size() > kMaxQueueEntries)
        throw AppError::invalid_input("play queue too long: " + std::to_string(input.queue_track_ids.size()) +
                                      " entries, at most " + std::to_string(kMaxQueueEntries));

    db::PlayerSnapshot snapshot;
    if (in.current_track_id) {
        const std::string_view trimmed = text::trim(*in.current_track_id);
        if (!trimmed.empty()) snapshot.current_track_id = std::string(trimmed);
    }
    snapshot.current_index = in.current_index;
    snapshot.play_mode = in.play_mode;
    snapshot.volume = std::clamp(in.volume, 0.0, 1.0);
    snapshot.current_time = std::max(in.current_time, 0.0);
    db::replace_play_queue(state, input.queue_track_ids, snapshot);
}

db::StoredPlayQueue load_play_queue(db::DbState& state) { return db::load_play_queue(state); }

json::Ordered snapshot_to_json(const db::PlayerSnapshot& s) {
    json::Ordered out = json::Ordered::object();
    out["currentTrackId"] = json::text_or_null(s.current_track_id);
    out["currentIndex"] = s.current_index;
    out["playMode"] = s.play_mode;
    out["volume"] = s.volume;
    out["currentTime"] = s.current_time;
    out["updatedAt"] = json::text_or_null(s.updated_at);
    return out;
}

std::string stored_queue_json_text(const db::StoredPlayQueue& stored) {
    std::string out = "{\"queue\":";
    out += tracks_to_json_text(stored.queue);
    out += ",\"snapshot\":";
    out += stored.snapshot ? json::dump(snapshot_to_json(*stored.snapshot)) : std::string("null");
    out += '}';
    return out;
}

}  // namespace quillora::services
