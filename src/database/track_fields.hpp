#pragma once
// The track table's own description of its columns: each field of MusicTrack appears here once,
// with its column and how a write treats it. The column list, the row mapper, the upsert with its
// binds and the list reader walk this table, in its order, which is the order of the table's
// columns and of the record's schema (database/track_record.hpp), whose keys the JSON writers
// take; the columns are the schema's keys in snake case, which a test holds them to.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "database/track_table.hpp"

namespace quillora::db::track_fields {

enum class Write {
    Key,    ///< bound; the conflict target, never updated
    Value,  ///< bound; a clash replaces the stored value with the record's (or with `update`)
    None,   ///< set by the column default (created_at)
    Now,    ///< written as the time of the write (updated_at)
};

template <class M>
struct Field {
    std::string_view column;
    M MusicTrack::*member;
    Write write = Write::Value;
    /// The SET expression on a clash, when it is not "excluded.<column>".
    std::string_view update = {};
    /// remote_id: numbers come back as decimal text, and what cannot be an id as an empty text.
    bool lenient = false;
    /// Whether an index of the table holds the column.
    bool indexed = false;
};

using Text = std::string;
using OptText = std::optional<std::string>;
using OptInt = std::optional<std::int64_t>;

// The favourite mark of a local track belongs to the user, and a rescan writes false for every
// file, so a local write only ever sets it. An online song's mark mirrors the service and is
// replaced. A write without a file (preparing an online song again) keeps the cached file's path.
inline constexpr auto kFields = std::make_tuple(
    Field<Text>{"id", &MusicTrack::id, Write::Key, {}, false, true},
    Field<Text>{"source", &MusicTrack::source, Write::Value, {}, false, true},
    Field<OptText>{"remote_id", &MusicTrack::remote_id, Write::Value, {}, true, true},
    Field<OptText>{"library_id", &MusicTrack::library_id, Write::Value, {}, false, true},
    Field<Text>{"title", &MusicTrack::title, Write::Value, {}, false, true},
    Field<OptText>{"artist_name", &MusicTrack::artist_name}, Field<OptText>{"album", &MusicTrack::album},
    Field<OptInt>{"duration", &MusicTrack::duration}, Field<OptText>{"cover_url", &MusicTrack::cover_url},
    Field<OptText>{"lyric", &MusicTrack::lyric}, Field<OptText>{"lyric_url", &MusicTrack::lyric_url},
    Field<OptText>{"audio_url", &MusicTrack::audio_url},
    Field<OptText>{"local_path", &MusicTrack::local_path, Write::Value,
                   "COALESCE(excluded.local_path, music_tracks.local_path)", false, true},
    Field<OptText>{"file_hash", &MusicTrack::file_hash, Write::Value,
                   "COALESCE(excluded.file_hash, music_tracks.file_hash)"},
    Field<bool>{"is_available", &MusicTrack::is_available},
    Field<bool>{"is_favorited", &MusicTrack::is_favorited, Write::Value,
                "CASE WHEN excluded.source = 'local' AND music_tracks.is_favorited != 0 THEN 1 "
                "ELSE excluded.is_favorited END"},
    Field<Text>{"created_at", &MusicTrack::created_at, Write::None},
    Field<Text>{"updated_at", &MusicTrack::updated_at, Write::Now});

inline constexpr std::size_t kFieldCount = std::tuple_size_v<std::remove_const_t<decltype(kFields)>>;
static_assert(kFieldCount == 18);

/// Calls fn(field, index) for each field in table order.
template <class F>
void for_each_field(F&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) { (fn(std::get<I>(kFields), I), ...); }
    (std::make_index_sequence<kFieldCount>());
}

/// The position of a column in the table (kFieldCount for a name that is none of them).
[[nodiscard]] constexpr std::size_t column_index(std::string_view column) {
    std::size_t at = kFieldCount;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((std::get<I>(kFields).column == column ? (void)(at = I) : (void)0), ...);
    }
    (std::make_index_sequence<kFieldCount>());
    return at;
}

}  // namespace quillora::db::track_fields
