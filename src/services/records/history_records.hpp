#pragma once
// The online play history: the argument of a play report, and the tolerant reading of the
// history list, whose entries follow no fixed schema (every field is looked up under a list of
// alternative keys, and the song's data may sit in a nested object).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_schema.hpp"

namespace quillora::services {

/// The `input` argument of a play report.
struct MusicRecordPlayInput {
    std::string song_id;
    std::int64_t play_duration = 0;
};

/// One history entry as the page receives it.
struct MusicPlayHistory {
    std::string id;
    std::string song_id;
    std::optional<std::string> song_name;
    std::optional<std::string> artist_name;
    std::optional<std::int64_t> play_duration;
    std::string create_time;
};

/// "struct MusicRecordPlayInput": `songId` text, `playDuration` i64, both required.
[[nodiscard]] const RecordSchema<MusicRecordPlayInput>& schema_of(records::Tag<MusicRecordPlayInput>);
[[nodiscard]] const json::Record<MusicRecordPlayInput>& music_record_play_input_record();

/// Keys in field order; absent values as null.
[[nodiscard]] const RecordSchema<MusicPlayHistory>& schema_of(records::Tag<MusicPlayHistory>);
[[nodiscard]] json::Ordered to_json(const MusicPlayHistory& value);

/// The text under the first of `keys` present in `object` (whatever its value): a number as its
/// JSON text, a text trimmed (none when it is then empty); other values and no key give none.
[[nodiscard]] std::optional<std::string> first_text_by_keys(const json::Node& object,
                                                            std::span<const std::string_view> keys);

/// The array of entries in a value: the value itself when it is an array, else the first of
/// `records`, `rows`, `playHistories` holding an array. Throws AppError::Custom otherwise.
[[nodiscard]] const std::vector<json::Node>& extract_history_list(const json::Node& value);

/// The entries of a history reply: searched in `data` when it is there, then in the whole reply;
/// the error of the search in the whole reply when neither holds a list.
[[nodiscard]] const std::vector<json::Node>& find_history_entries(const std::optional<json::Node>& data,
                                                                  const json::Node& reply);

/// One entry, whatever its kind, as a history record (never fails).
[[nodiscard]] MusicPlayHistory extract_play_history(const json::Node& entry);

/// The listing's answer once the envelope has been accepted: the entries found by
/// find_history_entries, each through extract_play_history, in reply order.
[[nodiscard]] std::vector<MusicPlayHistory> play_histories(const std::optional<json::Node>& data,
                                                           const json::Node& reply);
/// The same as a JSON array.
[[nodiscard]] json::Ordered serialize_play_histories(const std::optional<json::Node>& data, const json::Node& reply);

}  // namespace quillora::services
