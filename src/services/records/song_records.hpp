#pragma once
// The online service's song record and the candidate form in which an online song is offered to
// the page (and handed back by it to be prepared as a local track).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_schema.hpp"

namespace quillora::services {

/// A song as the service sends it. Only read, never written back.
struct CloudSongVo {
    std::optional<std::string> id;
    std::string name;
    std::optional<std::string> artist_name;
    std::optional<std::string> album;
    std::optional<json::Node> duration;  // any JSON value; interpreted by parse_duration_value
    std::optional<std::string> cover_url;
    std::optional<std::string> audio_url;
    std::optional<std::string> lyric;
    std::optional<std::string> lyric_url;
    std::optional<bool> is_favorited;
};

/// A song offered to the page; also the `candidate` argument of track preparation.
struct CloudSongCandidate {
    std::optional<std::string> id;
    std::string name;
    std::optional<std::string> artist_name;
    std::optional<std::string> album;
    std::optional<std::int64_t> duration;  // seconds
    std::optional<std::string> cover_url;
    std::string audio_url;
};

/// "struct CloudSongVo": ten fields; ids tolerant, duration any value.
[[nodiscard]] const json::Record<CloudSongVo>& cloud_song_vo_record();
/// "struct CloudSongCandidate": seven fields; the id only as text or null, the duration an i64.
[[nodiscard]] const RecordSchema<CloudSongCandidate>& schema_of(records::Tag<CloudSongCandidate>);
[[nodiscard]] const json::Record<CloudSongCandidate>& cloud_song_candidate_record();

/// The candidate object: keys in field order, `id` left out when absent, other absent values null.
[[nodiscard]] json::Ordered to_json(const CloudSongCandidate& candidate);

/// The whole text read as a signed 64-bit decimal: one optional sign, then ASCII digits only, no
/// overflow, no blanks.
[[nodiscard]] std::optional<std::int64_t> parse_i64_decimal(std::string_view text) noexcept;

/// Whole seconds out of whatever the service put into a duration: an integer, a decimal text, or
/// "m:s" / "h:m:s" (parts unchecked, arithmetic wrapping). Anything else gives none.
[[nodiscard]] std::optional<std::int64_t> parse_duration_value(std::optional<json::Node> value);

/// One service song as a candidate, or none when its name is blank. A service-relative audio
/// address (leading "/") is joined to `base_url`.
[[nodiscard]] std::optional<CloudSongCandidate> to_cloud_song_candidate(CloudSongVo vo, std::string_view base_url);

/// Every song converted in order, the ones without a candidate dropped.
[[nodiscard]] std::vector<CloudSongCandidate> to_cloud_song_candidates(std::vector<CloudSongVo> songs,
                                                                       std::string_view base_url);

/// The candidates as the JSON array that the song-list commands answer with.
[[nodiscard]] json::Ordered serialize_cloud_song_candidates(const std::vector<CloudSongCandidate>& candidates);

}  // namespace quillora::services
