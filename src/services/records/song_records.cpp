/*
 * Turns the service's loosely typed song records into the candidates the page works with, and
 * writes those back as JSON. Songs are read through a CloudSongVo schema and converted one by one:
 * blank names are dropped, the audio address is resolved against the base URL, and the duration is
 * reduced to whole seconds. They are then written through the CloudSongCandidate schema, whose
 * field order fixes the key order. Each schema is a function-local static, built on the first call
 * and shared by later ones.
 */
#include "services/records/song_records.hpp"

#include <limits>

#include "core/text.hpp"
#include "services/service_url.hpp"

namespace quillora::services {

namespace k = json::kinds;

const json::Record<CloudSongVo>& cloud_song_vo_record() {
    // Only read: the duration, any value, is written nowhere.
    static const RecordSchema<CloudSongVo> schema(
        "CloudSongVo", {
                           records::field("id", &CloudSongVo::id, k::id_text()),
                           records::field("name", &CloudSongVo::name, k::text()),
                           records::field("artistName", &CloudSongVo::artist_name, k::optional_text()),
                           records::field("album", &CloudSongVo::album, k::optional_text()),
                           records::field("duration", &CloudSongVo::duration, k::any(),
                                          [](const std::optional<json::Node>& d) {
                                              // The held node is written back as its own JSON
                                              // form, and as null when the key was absent.
                                              return d ? d->to_json() : json::Ordered(nullptr);
                                          }),
                           records::field("coverUrl", &CloudSongVo::cover_url, k::optional_text()),
                           records::field("audioUrl", &CloudSongVo::audio_url, k::optional_text()),
                           records::field("lyric", &CloudSongVo::lyric, k::optional_text()),
                           records::field("lyricUrl", &CloudSongVo::lyric_url, k::optional_text()),
                           records::field("isFavorited", &CloudSongVo::is_favorited, k::optional_bool()),
                       });
    return schema.reader();
}

// Returned whole, unlike the reader-only CloudSongVo record, so one declaration serves both
// reading candidates from the page and writing them. The audio address is required text here,
// while the id may be missing or null.
const RecordSchema<CloudSongCandidate>& schema_of(records::Tag<CloudSongCandidate>) {
    // The page's candidates carry no "id" key at all when the service gave none.
    static const RecordSchema<CloudSongCandidate> schema(
        "CloudSongCandidate", {
                                  records::field_omitted_when_none("id", &CloudSongCandidate::id, k::optional_text()),
                                  records::field("name", &CloudSongCandidate::name, k::text()),
                                  records::field("artistName", &CloudSongCandidate::artist_name, k::optional_text()),
                                  records::field("album", &CloudSongCandidate::album, k::optional_text()),
                                  records::field("duration", &CloudSongCandidate::duration, k::optional_i64()),
                                  records::field("coverUrl", &CloudSongCandidate::cover_url, k::optional_text()),
                                  records::field("audioUrl", &CloudSongCandidate::audio_url, k::text()),
                              });
    return schema;
}

const json::Record<CloudSongCandidate>& cloud_song_candidate_record() {
    return records::schema_for<CloudSongCandidate>().reader();
}

json::Ordered to_json(const CloudSongCandidate& value) {
    return records::schema_for<CloudSongCandidate>().write(value);
}

// Gathers digits into an unsigned magnitude checked against the sign's limit. Leading zeros are
// accepted ("007" gives 7); blanks, a second sign or a decimal point give none.
std::optional<std::int64_t> parse_i64_decimal(std::string_view text) noexcept {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A lone "+" or "-" leaves nothing and is rejected like empty text.
    if (text.empty()) return std::nullopt;
    // The magnitude is gathered unsigned so that the most negative value fits as well.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : std::uint64_t{INT64_MAX};
    std::uint64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // magnitude * 10 + digit stays within limit exactly when magnitude is at most (limit -
        // digit) / 10 rounded down. For INT64_MAX the last step has 922337203685477580 against
        // (limit - 7) / 10 = 922337203685477580 and passes, while a final 8 meets
        // 922337203685477579 and fails.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // Conversion of an unsigned value to a signed one is modular, so negating in unsigned
    // arithmetic gives the right value for every magnitude up to 2^63.
    return static_cast<std::int64_t>(negative ? std::uint64_t{0} - magnitude : magnitude);
}

namespace {

// "m:s" or "h:m:s" in two's-complement arithmetic that wraps instead of overflowing: the parts
// are deliberately not range checked, so the sums are worked out on unsigned values.
std::optional<std::int64_t> parse_clock_text(std::string_view text) {
    std::vector<std::uint64_t> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = text.find(':', start);
        // With no colon left, npos as the length takes the rest of the text. Each part goes
        // through parse_i64_decimal, so an empty part ("3:" or "::") gives none and a part may
        // carry a sign.
        auto part = parse_i64_decimal(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (!part) return std::nullopt;
        // A negative part is kept as its two's-complement pattern so the sums below wrap: "-1:30"
        // gives -60 + 30 = -30.
        parts.push_back(static_cast<std::uint64_t>(*part));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    std::uint64_t seconds = 0;
    // "3:05" gives 3 * 60 + 5 = 185, and "1:02:03" gives 3600 + 120 + 3 = 3723. One part or four
    // parts give none.
    if (parts.size() == 2) seconds = parts[0] * 60u + parts[1];
    else if (parts.size() == 3) seconds = parts[0] * 3600u + parts[1] * 60u + parts[2];
    else return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

}  // namespace

// An integer is taken as it is, negative ones included. A text is trimmed, then read as a whole
// decimal first and as a clock only when that fails, so " 240 " and "4:00" both give 240.
std::optional<std::int64_t> parse_duration_value(std::optional<json::Node> value) {
    if (!value) return std::nullopt;
    switch (value->kind) {
    case json::Node::Kind::Integer: return value->integer;
    case json::Node::Kind::String: {
        const std::string_view trimmed = text::trim(value->text);
        if (trimmed.empty()) return std::nullopt;
        if (auto whole = parse_i64_decimal(trimmed)) return whole;
        return parse_clock_text(trimmed);
    }
    default:
        // Integers above the signed range, numbers held as fractions (180.0, 1e3), booleans,
        // arrays, objects and null carry no usable length.
        return std::nullopt;
    }
}

std::optional<CloudSongCandidate> to_cloud_song_candidate(CloudSongVo vo, std::string_view base_url) {
    // Only this test trims: a name such as " Song " is kept with its blanks.
    if (text::trim(vo.name).empty()) return std::nullopt;
    // An absent audio address is passed to service_address as empty text, so the required
    // audio_url always comes from its result.
    std::string audio = service_address(base_url, vo.audio_url ? std::move(*vo.audio_url) : std::string());
    CloudSongCandidate out;
    out.id = std::move(vo.id);
    out.name = std::move(vo.name);
    out.artist_name = std::move(vo.artist_name);
    out.album = std::move(vo.album);
    // The lyric, lyric address and favourite flag have no place in a candidate and are dropped.
    out.duration = parse_duration_value(std::move(vo.duration));
    out.cover_url = std::move(vo.cover_url);
    out.audio_url = std::move(audio);
    return out;
}

std::vector<CloudSongCandidate> to_cloud_song_candidates(std::vector<CloudSongVo> songs, std::string_view base_url) {
    std::vector<CloudSongCandidate> out;
    // Reserves room for every song although blank-named ones are skipped. The songs that remain
    // keep their order.
    out.reserve(songs.size());
    for (CloudSongVo& song : songs)
        if (auto candidate = to_cloud_song_candidate(std::move(song), base_url)) out.push_back(std::move(*candidate));
    return out;
}

json::Ordered serialize_cloud_song_candidates(const std::vector<CloudSongCandidate>& candidates) {
    return records::value_of(candidates);
}

}  // namespace quillora::services
