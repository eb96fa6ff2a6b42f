/*
 * Turns play-history replies of varying shape into MusicPlayHistory records. find_history_entries
 * looks for the list in data, then in the whole reply: the value itself when it is an array, or
 * the first array under records, rows or playHistories. extract_play_history reads each entry by
 * trying several key spellings in turn. For the song's id, name and artist it falls back to a
 * nested song object. Every lookup goes through generic_member, so a repeated key resolves to its
 * last occurrence.
 */
#include "services/records/history_records.hpp"

#include <array>

#include "core/app_error.hpp"
#include "core/text.hpp"
#include "services/records/collection_records.hpp"
#include "services/records/song_records.hpp"

namespace quillora::services {

namespace {

using Keys = std::span<const std::string_view>;

// The first key present wins, whatever its value. A non-object under "song" makes every nested
// lookup give none, and later keys such as "musicSong" are never tried.
constexpr std::array<std::string_view, 14> kSongObjectKeys = {
    "song",   "musicSong", "songInfo", "cloudSong",   "music",       "track",        "songVo",
    "songVO", "musicVo",   "musicVO",  "musicSongVo", "musicSongVO", "appMusicSong", "sysSong"};
constexpr std::array<std::string_view, 2> kIdKeys = {"id", "historyId"};
constexpr std::array<std::string_view, 2> kSongIdKeys = {"songId", "song_id"};
// Inside a nested song, "id" is the song's id. At entry level, "id" is the history id, which is
// why kSongIdKeys leaves it out.
constexpr std::array<std::string_view, 3> kSongObjectIdKeys = {"id", "songId", "song_id"};
constexpr std::array<std::string_view, 8> kSongNameKeys = {"songName",  "song_name", "songTitle", "song_title",
                                                           "musicName", "trackName", "name",      "title"};
constexpr std::array<std::string_view, 6> kArtistNameKeys = {"artistName",  "artist_name", "singerName",
                                                             "singer_name", "artist",      "singer"};
// "duration" comes last, so playDuration or play_duration wins when both are present.
constexpr std::array<std::string_view, 3> kPlayDurationKeys = {"playDuration", "play_duration", "duration"};
constexpr std::array<std::string_view, 4> kCreateTimeKeys = {"createTime", "create_time", "playedAt", "played_at"};
constexpr std::array<std::string_view, 3> kListKeys = {"records", "rows", "playHistories"};

// The entries are generic values, so a repeated key means its last occurrence.
const json::Node* first_present(const json::Node& object, Keys keys) {
    // A member that is present counts even when its value is null. For
    // {"songId":null,"song_id":"5"}, songId is found, gives no text, and song_id is never tried.
    for (std::string_view key : keys)
        if (const json::Node* value = generic_member(object, key)) return value;
    return nullptr;
}

std::optional<std::string> text_in_entry_or_song(const json::Node& entry, const json::Node* song, Keys entry_keys,
                                                 Keys song_keys) {
    // Entry-level keys take priority; the nested song is read only when the entry yields no usable
    // text.
    if (auto found = first_text_by_keys(entry, entry_keys)) return found;
    if (song && !song_keys.empty()) return first_text_by_keys(*song, song_keys);
    return std::nullopt;
}

std::optional<std::int64_t> play_duration_of(const json::Node& entry) {
    const json::Node* value = first_present(entry, kPlayDurationKeys);
    if (!value) return std::nullopt;
    // Only the Integer kind is taken directly. A text is trimmed and passed to parse_i64_decimal,
    // and other kinds, such as 12.5 or an unsigned value, give no duration.
    if (value->kind == json::Node::Kind::Integer) return value->integer;
    if (value->kind == json::Node::Kind::String) return parse_i64_decimal(text::trim(value->text));
    return std::nullopt;
}

}  // namespace

// Both fields are required here: the song id as text and the played duration as a 64-bit integer.
const RecordSchema<MusicRecordPlayInput>& schema_of(records::Tag<MusicRecordPlayInput>) {
    static const RecordSchema<MusicRecordPlayInput> schema(
        "MusicRecordPlayInput",
        {
            records::field("songId", &MusicRecordPlayInput::song_id, json::kinds::text()),
            records::field("playDuration", &MusicRecordPlayInput::play_duration, json::kinds::i64()),
        });
    return schema;
}

const json::Record<MusicRecordPlayInput>& music_record_play_input_record() {
    return records::schema_for<MusicRecordPlayInput>().reader();
}

// id, songId and createTime are plain texts because extraction always fills them, using fallbacks.
// The other three may legitimately be absent.
const RecordSchema<MusicPlayHistory>& schema_of(records::Tag<MusicPlayHistory>) {
    namespace k = json::kinds;
    static const RecordSchema<MusicPlayHistory> schema(
        "MusicPlayHistory", {
                                records::field("id", &MusicPlayHistory::id, k::text()),
                                records::field("songId", &MusicPlayHistory::song_id, k::text()),
                                records::field("songName", &MusicPlayHistory::song_name, k::optional_text()),
                                records::field("artistName", &MusicPlayHistory::artist_name, k::optional_text()),
                                records::field("playDuration", &MusicPlayHistory::play_duration, k::optional_i64()),
                                records::field("createTime", &MusicPlayHistory::create_time, k::text()),
                            });
    return schema;
}

json::Ordered to_json(const MusicPlayHistory& v) { return records::schema_for<MusicPlayHistory>().write(v); }

std::optional<std::string> first_text_by_keys(const json::Node& object, Keys keys) {
    const json::Node* value = first_present(object, keys);
    if (!value) return std::nullopt;
    // Any number kind becomes text, so a song id of 42 gives "42". A text is trimmed, and a blank
    // one gives none. A boolean, array or object gives none without trying later keys.
    if (value->is_number()) return json::number_to_text(*value);
    if (value->kind == json::Node::Kind::String) {
        std::string_view trimmed = text::trim(value->text);
        if (trimmed.empty()) return std::nullopt;
        return std::string(trimmed);
    }
    return std::nullopt;
}

const std::vector<json::Node>& extract_history_list(const json::Node& value) {
    // A member under a list key that holds something other than an array is skipped, and the next
    // key is tried.
    if (value.kind == json::Node::Kind::Array) return value.items;
    for (std::string_view key : kListKeys) {
        const json::Node* list = generic_member(value, key);
        if (list && list->kind == json::Node::Kind::Array) return list->items;
    }
    // A non-object that is not an array also ends here, since generic_member finds nothing in it.
    throw AppError::custom("解析 playHistories 失败: data 不是数组/分页/命名列表");
}

// The returned reference points into data or reply, so both must outlive its use.
const std::vector<json::Node>& find_history_entries(const std::optional<json::Node>& data, const json::Node& reply) {
    // An absent or null data goes straight to the reply.
    if (data && !data->is_null()) {
        try {
            return extract_history_list(*data);
        } catch (const AppError&) {
            // A data value without a list: the list may sit beside it at the top of the reply.
        }
    }
    // If the reply has no list either, the error from extract_history_list reaches the caller.
    return extract_history_list(reply);
}

MusicPlayHistory extract_play_history(const json::Node& entry) {
    const json::Node* song = first_present(entry, kSongObjectKeys);
    MusicPlayHistory out;
    auto id = first_text_by_keys(entry, kIdKeys);
    // Without an id key, the entry's own compact JSON becomes its id. For example, {"b":1,"a":2}
    // gives {"a":2,"b":1}, and an entry that is the number 5 gives "5".
    out.id = id ? std::move(*id) : generic_compact(entry);
    // A missing song id becomes an empty text rather than a failure.
    out.song_id = text_in_entry_or_song(entry, song, kSongIdKeys, kSongObjectIdKeys).value_or("");
    out.song_name = text_in_entry_or_song(entry, song, kSongNameKeys, kSongNameKeys);
    out.artist_name = text_in_entry_or_song(entry, song, kArtistNameKeys, kArtistNameKeys);
    // The duration is read only from the entry, never from the nested song.
    out.play_duration = play_duration_of(entry);
    out.create_time = first_text_by_keys(entry, kCreateTimeKeys).value_or("");
    return out;
}

std::vector<MusicPlayHistory> play_histories(const std::optional<json::Node>& data, const json::Node& reply) {
    std::vector<MusicPlayHistory> out;
    // Records follow the list's order, one per entry; no entry is skipped or merged.
    for (const json::Node& entry : find_history_entries(data, reply)) out.push_back(extract_play_history(entry));
    return out;
}

json::Ordered serialize_play_histories(const std::optional<json::Node>& data, const json::Node& reply) {
    return records::value_of(play_histories(data, reply));
}

}  // namespace quillora::services
