/*
 * Tests the song records and their conversion into candidates. Service songs are read as
 * CloudSongVo with their source text, so refusals carry a line and column; the page's
 * CloudSongCandidate argument is read without it, so its messages carry none. parse_duration_value
 * and parse_i64_decimal turn a duration value into whole seconds or nothing.
 * to_cloud_song_candidates turns a song list into candidates, dropping blank names, converting
 * durations and joining service-relative audio addresses to a base.
 * serialize_cloud_song_candidates writes them in a form the candidate record reads back unchanged.
 */
#include <gtest/gtest.h>

#include "records/record_case.hpp"
#include "services/records/song_records.hpp"

using namespace quillora;
using namespace quillora::services;
using records_test::case_name;
using records_test::read_then_write;
using records_test::RecordCase;

namespace {

// CloudSongVo is never written by the program; this view shows every field that was read.
json::Ordered song_view(const CloudSongVo& s) {
    // Keys are set in a fixed order so expected texts compare as plain strings, and each absent
    // optional is written as null.
    json::Ordered out = json::Ordered::object();
    out["id"] = json::text_or_null(s.id);
    out["name"] = s.name;
    out["artistName"] = json::text_or_null(s.artist_name);
    out["album"] = json::text_or_null(s.album);
    // The duration is kept as whatever JSON value was read and written with its own to_json;
    // "duration_any_value_kept" gets {"m":3} back unchanged.
    out["duration"] = s.duration ? s.duration->to_json() : json::Ordered(nullptr);
    out["coverUrl"] = json::text_or_null(s.cover_url);
    out["audioUrl"] = json::text_or_null(s.audio_url);
    out["lyric"] = json::text_or_null(s.lyric);
    out["lyricUrl"] = json::text_or_null(s.lyric_url);
    // A read isFavorited is written as its boolean, an absent one as null.
    out["isFavorited"] = s.is_favorited ? json::Ordered(*s.is_favorited) : json::Ordered(nullptr);
    return out;
}

// The view of a song holding only its name, shared by rows showing that explicit nulls and unknown
// keys read the same as absent fields.
constexpr const char* kOnlyName =
    R"({"id":null,"name":"a","artistName":null,"album":null,"duration":null,"coverUrl":null,"audioUrl":null,"lyric":null,"lyricUrl":null,"isFavorited":null})";

class CloudSongVoReading : public testing::TestWithParam<RecordCase> {};
TEST_P(CloudSongVoReading, ReadsOrRefusesTheServiceSong) {
    // read_then_write parses from the text, so expected errors end with a position. `{"id":true`
    // is ten characters, so the refused boolean is reported at column 10.
    EXPECT_EQ(read_then_write(cloud_song_vo_record(), GetParam().input, song_view), GetParam().expected);
}
// Name is required and must be a string, though an empty one is read. Id accepts a string or a
// number, a number becoming its JSON text (4.5 gives "4.5"), and refuses booleans and arrays. The
// other fields accept only their own type or null, and a duplicate key is refused. The array form
// takes exactly ten values in field order.
INSTANTIATE_TEST_SUITE_P(
    Table, CloudSongVoReading,
    testing::Values(
        RecordCase{"only_name", R"({"name":"a"})", kOnlyName},
        RecordCase{"nulls_are_absent", R"({"id":null,"name":"a","artistName":null,"duration":null,"isFavorited":null})",
                   kOnlyName},
        RecordCase{"unknown_keys_skipped", R"({"name":"a","extra":{"x":[1,true]},"total":3})", kOnlyName},
        RecordCase{
            "empty_name_is_read", R"({"name":""})",
            R"({"id":null,"name":"","artistName":null,"album":null,"duration":null,"coverUrl":null,"audioUrl":null,"lyric":null,"lyricUrl":null,"isFavorited":null})"},
        RecordCase{
            "every_field",
            R"({"id":"s1","name":"晴天","artistName":"周杰伦","album":"叶惠美","duration":"4:29","coverUrl":"/c.jpg","audioUrl":"/a.mp3","lyric":"[00:01]x","lyricUrl":"/l.lrc","isFavorited":false})",
            R"({"id":"s1","name":"晴天","artistName":"周杰伦","album":"叶惠美","duration":"4:29","coverUrl":"/c.jpg","audioUrl":"/a.mp3","lyric":"[00:01]x","lyricUrl":"/l.lrc","isFavorited":false})"},
        RecordCase{
            "id_number_becomes_text", R"({"id":42,"name":"a"})",
            R"({"id":"42","name":"a","artistName":null,"album":null,"duration":null,"coverUrl":null,"audioUrl":null,"lyric":null,"lyricUrl":null,"isFavorited":null})"},
        RecordCase{
            "id_fraction_becomes_text", R"({"id":4.5,"name":"a"})",
            R"({"id":"4.5","name":"a","artistName":null,"album":null,"duration":null,"coverUrl":null,"audioUrl":null,"lyric":null,"lyricUrl":null,"isFavorited":null})"},
        RecordCase{
            "duration_any_value_kept", R"({"name":"a","duration":{"m":3}})",
            R"({"id":null,"name":"a","artistName":null,"album":null,"duration":{"m":3},"coverUrl":null,"audioUrl":null,"lyric":null,"lyricUrl":null,"isFavorited":null})"},
        RecordCase{
            "by_position", R"(["1","n","ar","al",180,"c","/a","l","lu",true])",
            R"({"id":"1","name":"n","artistName":"ar","album":"al","duration":180,"coverUrl":"c","audioUrl":"/a","lyric":"l","lyricUrl":"lu","isFavorited":true})"},
        RecordCase{"id_boolean", R"({"id":true,"name":"a"})",
                   "error: expected string/number/null, got true at line 1 column 10"},
        RecordCase{"id_array", R"({"name":"a","id":[1,2]})",
                   "error: expected string/number/null, got [1,2] at line 1 column 22"},
        RecordCase{"missing_name", R"({"id":1})", "error: missing field `name` at line 1 column 8"},
        RecordCase{"null_name", R"({"name":null})", "error: invalid type: null, expected a string at line 1 column 12"},
        RecordCase{"numeric_artist", R"({"name":"a","artistName":5})",
                   "error: invalid type: integer `5`, expected a string at line 1 column 26"},
        RecordCase{"favorited_as_number", R"({"name":"a","isFavorited":1})",
                   "error: invalid type: integer `1`, expected a boolean at line 1 column 27"},
        RecordCase{"favorited_as_text", R"({"name":"a","isFavorited":"true"})",
                   "error: invalid type: string \"true\", expected a boolean at line 1 column 32"},
        RecordCase{"duplicate_key", R"({"name":"a","album":"x","name":"b"})",
                   "error: duplicate field `name` at line 1 column 34"},
        RecordCase{"short_array", R"(["1","n","ar","al",180,"c","/a","l","lu"])",
                   "error: invalid length 9, expected struct CloudSongVo with 10 elements at line 1 column 41"},
        RecordCase{"long_array", R"(["1","n",null,null,null,null,null,null,null,null,1])",
                   "error: invalid length 11, expected fewer elements in array at line 1 column 51"},
        RecordCase{"not_a_record", R"("song")",
                   "error: invalid type: string \"song\", expected struct CloudSongVo at line 1 column 6"}),
    case_name);

TEST(CloudSongVoList, OneBadSongFailsTheWholeList) {
    // list_of wraps the song record's kind so the whole array is read in one call.
    auto list = json::kinds::list_of(cloud_song_vo_record().kind());
    const std::string text = R"([{"name":"a"},{"name":"b","isFavorited":1},{"name":"c"}])";
    // The second song's numeric isFavorited throws for the whole list, so no list of the good
    // songs comes back.
    EXPECT_THROW((void)list.read(json::parse(text), json::Context(text)), json::Error);
}

// The candidate as the page hands it back: read from a value without a source text, so the
// messages carry no position (they become the command's argument error).
std::string read_candidate_argument(const std::string& text) {
    try {
        // Reads, then writes with to_json and a compact dump, so an accepted candidate comes back
        // in the candidate's key order.
        return json::dump(to_json(cloud_song_candidate_record().read(json::parse(text), json::Context())));
    } catch (const json::Error& e) {
        return std::string("error: ") + e.what();
    }
}

class CloudSongCandidateArgument : public testing::TestWithParam<RecordCase> {};
TEST_P(CloudSongCandidateArgument, ReadsOrRefusesTheCandidate) {
    EXPECT_EQ(read_candidate_argument(GetParam().input), GetParam().expected);
}
// The candidate is stricter than CloudSongVo: the id must be text when present, and duration must
// be a JSON integer within int64, so 180.0, 180.5 and "180" are refused. name and audioUrl are
// required and non-null. An absent or null id is left out of the written object, while other
// absent fields are written as null. The array form takes exactly seven values; "[]" is refused as
// length 0, and a bare number is refused by its type.
INSTANTIATE_TEST_SUITE_P(
    Table, CloudSongCandidateArgument,
    testing::Values(
        RecordCase{
            "every_field",
            R"({"id":"9","name":"n","artistName":"a","album":"b","duration":210,"coverUrl":"/c","audioUrl":"http://h/a.mp3"})",
            R"({"id":"9","name":"n","artistName":"a","album":"b","duration":210,"coverUrl":"/c","audioUrl":"http://h/a.mp3"})"},
        RecordCase{"absent_id_left_out_others_null", R"({"name":"n","audioUrl":"u","extra":1})",
                   R"({"name":"n","artistName":null,"album":null,"duration":null,"coverUrl":null,"audioUrl":"u"})"},
        RecordCase{
            "nulls_accepted",
            R"({"id":null,"name":"n","artistName":null,"album":null,"duration":null,"coverUrl":null,"audioUrl":"u"})",
            R"({"name":"n","artistName":null,"album":null,"duration":null,"coverUrl":null,"audioUrl":"u"})"},
        RecordCase{
            "by_position", R"(["9","n",null,"b",-3,null,"u"])",
            R"({"id":"9","name":"n","artistName":null,"album":"b","duration":-3,"coverUrl":null,"audioUrl":"u"})"},
        RecordCase{"numeric_id", R"({"id":42,"name":"n","audioUrl":"u"})",
                   "error: invalid type: integer `42`, expected a string"},
        RecordCase{"fractional_duration", R"({"name":"n","audioUrl":"u","duration":180.5})",
                   "error: invalid type: floating point `180.5`, expected i64"},
        RecordCase{"whole_fraction_duration", R"({"name":"n","audioUrl":"u","duration":180.0})",
                   "error: invalid type: floating point `180.0`, expected i64"},
        RecordCase{"text_duration", R"({"name":"n","audioUrl":"u","duration":"180"})",
                   "error: invalid type: string \"180\", expected i64"},
        RecordCase{"duration_out_of_range", R"({"name":"n","audioUrl":"u","duration":9223372036854775808})",
                   "error: invalid value: integer `9223372036854775808`, expected i64"},
        RecordCase{"missing_audio_url", R"({"name":"n"})", "error: missing field `audioUrl`"},
        RecordCase{"null_audio_url", R"({"name":"n","audioUrl":null})", "error: invalid type: null, expected a string"},
        RecordCase{"missing_name", R"({"audioUrl":"u"})", "error: missing field `name`"},
        RecordCase{"duplicate_key", R"({"name":"n","audioUrl":"u","name":"m"})", "error: duplicate field `name`"},
        RecordCase{"short_array", R"(["9","n",null,"b",-3,null])",
                   "error: invalid length 6, expected struct CloudSongCandidate with 7 elements"},
        RecordCase{"long_array", R"(["9","n",null,"b",-3,null,"u",1])",
                   "error: invalid length 8, expected fewer elements in array"},
        RecordCase{"not_a_record", "[]", "error: invalid length 0, expected struct CloudSongCandidate with 7 elements"},
        RecordCase{"a_number", "5", "error: invalid type: integer `5`, expected struct CloudSongCandidate"}),
    case_name);

// ---- duration ----------------------------------------------------------------------------------

struct DurationCase {
    std::string label;
    std::string json;  // empty: the value is absent
    // The expected whole seconds, or nullopt where the value gives no usable duration.
    std::optional<std::int64_t> seconds;
};

class DurationValue : public testing::TestWithParam<DurationCase> {};
TEST_P(DurationValue, GivesWholeSecondsOrNone) {
    std::optional<json::Node> value;
    // An empty json field leaves the optional empty, so the "absent" row passes no value at all
    // rather than a parsed null.
    if (!GetParam().json.empty()) value = json::parse(GetParam().json);
    // The results are optionals, so "zero" expecting 0 and "null" expecting nothing are told
    // apart.
    EXPECT_EQ(parse_duration_value(std::move(value)), GetParam().seconds);
}
// The int64 bounds, which the tables show are the extremes accepted for both number and text
// durations.
constexpr std::int64_t kMin = INT64_MIN;
constexpr std::int64_t kMax = INT64_MAX;
// A JSON number counts only as an integer within int64, so "180.0" and "1e3" are refused. Text is
// trimmed of blanks, Unicode ones included. It is then read as one signed decimal, or as two or
// three colon-separated signed decimals without inner blanks, combined as hours*3600 + minutes*60
// + seconds; "-1:30" gives -60 + 30 = -30. In "minutes_wrap", 9223372036854775807 * 60 wraps to
// -60, and adding 1 gives -59. Booleans, arrays and objects give nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, DurationValue,
    testing::Values(
        DurationCase{"absent", "", std::nullopt}, DurationCase{"null", "null", std::nullopt},
        DurationCase{"integer", "180", 180}, DurationCase{"negative_integer", "-5", -5}, DurationCase{"zero", "0", 0},
        DurationCase{"largest_integer", "9223372036854775807", kMax},
        DurationCase{"smallest_integer", "-9223372036854775808", kMin},
        DurationCase{"integer_above_range", "9223372036854775808", std::nullopt},
        DurationCase{"integer_far_above_range", "18446744073709551616", std::nullopt},
        DurationCase{"whole_fraction", "180.0", std::nullopt}, DurationCase{"exponent", "1e3", std::nullopt},
        DurationCase{"fraction", "12.5", std::nullopt}, DurationCase{"text_integer", R"("180")", 180},
        DurationCase{"text_plus", R"("+7")", 7}, DurationCase{"text_minus", R"("-7")", -7},
        DurationCase{"text_leading_zeros", R"("007")", 7}, DurationCase{"text_blanks", R"("  180\t")", 180},
        DurationCase{"text_unicode_blanks", "\"\u3000180\u00a0\"", 180},
        DurationCase{"text_smallest", R"("-9223372036854775808")", kMin},
        DurationCase{"text_above_range", R"("9223372036854775808")", std::nullopt},
        DurationCase{"text_double_sign", R"("+-5")", std::nullopt},
        DurationCase{"text_sign_only", R"("+")", std::nullopt},
        DurationCase{"text_fraction", R"("180.5")", std::nullopt},
        DurationCase{"text_inner_blank", R"("1 80")", std::nullopt}, DurationCase{"minutes_seconds", R"("3:30")", 210},
        DurationCase{"hours_with_blanks_around", R"("  1:02:03 ")", 3723},
        DurationCase{"seconds_above_59", R"("0:75")", 75}, DurationCase{"negative_minutes", R"("-1:30")", -30},
        DurationCase{"negative_seconds", R"("1:-30")", 30}, DurationCase{"signed_part", R"("1:+30")", 90},
        DurationCase{"blank_after_colon", R"("1: 30")", std::nullopt},
        DurationCase{"blank_before_colon", R"("1 :30")", std::nullopt},
        DurationCase{"empty_last_part", R"("3:")", std::nullopt},
        DurationCase{"empty_first_part", R"(":30")", std::nullopt},
        DurationCase{"four_parts", R"("1:2:3:4")", std::nullopt}, DurationCase{"letters", R"("abc")", std::nullopt},
        DurationCase{"letters_in_part", R"("1:3x")", std::nullopt}, DurationCase{"empty_text", R"("")", std::nullopt},
        DurationCase{"blank_text", R"("   ")", std::nullopt},
        // Minutes times sixty and hours times 3600 wrap around in two's complement.
        DurationCase{"minutes_wrap", R"("9223372036854775807:1")", -59},
        DurationCase{"minutes_wrap_to_negative", R"("153722867280912931:0")", -9223372036854775756},
        DurationCase{"hours_wrap", R"("2562047788015216:0:0")", -9223372036854774016},
        DurationCase{"sum_wraps", R"("0:9223372036854775807:9223372036854775807")", 9223372036854775747},
        DurationCase{"negative_wrap", R"("-9223372036854775808:-1")", -1}, DurationCase{"true", "true", std::nullopt},
        DurationCase{"array", "[]", std::nullopt}, DurationCase{"object", "{}", std::nullopt}),
    [](const testing::TestParamInfo<DurationCase>& info) { return info.param.label; });

// Strict reading: an optional sign and ASCII digits only, checked against the int64 range.
TEST(DecimalText, AcceptsOnlyASignAndDigits) {
    EXPECT_EQ(parse_i64_decimal("-0"), 0);
    EXPECT_EQ(parse_i64_decimal("9223372036854775807"), kMax);
    // Twenty digits exceed int64, so nothing is returned rather than a wrapped value.
    EXPECT_EQ(parse_i64_decimal("99999999999999999999"), std::nullopt);
    // One below the int64 minimum, refused like the overflow above.
    EXPECT_EQ(parse_i64_decimal("-9223372036854775809"), std::nullopt);
    // A blank is refused here, while parse_duration_value accepts blanks around a value.
    EXPECT_EQ(parse_i64_decimal(" 1"), std::nullopt);
    EXPECT_EQ(parse_i64_decimal("-"), std::nullopt);
    EXPECT_EQ(parse_i64_decimal(""), std::nullopt);
    EXPECT_EQ(parse_i64_decimal("１"), std::nullopt);  // a full-width digit is no ASCII digit
}

// ---- candidates --------------------------------------------------------------------------------

struct AudioCase {
    std::string label;
    // The base address a service-relative value is joined to.
    std::string base;
    // The song's audio value; nullopt when the song has none.
    std::optional<std::string> audio;
    std::string expected;
};

class CandidateAudioUrl : public testing::TestWithParam<AudioCase> {};
TEST_P(CandidateAudioUrl, JoinsOnlyServiceRelativeAddresses) {
    // A song with only a non-blank name, so conversion yields a candidate and only the audio value
    // varies between rows.
    CloudSongVo vo;
    vo.name = "n";
    vo.audio_url = GetParam().audio;
    auto candidate = to_cloud_song_candidate(std::move(vo), GetParam().base);
    // Stops the row if no candidate comes back, before the value is dereferenced.
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->audio_url, GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, CandidateAudioUrl,
    testing::Values(
        AudioCase{"relative_to_base", "http://127.0.0.1:5504", "/music/a.mp3", "http://127.0.0.1:5504/music/a.mp3"},
        AudioCase{"base_with_slash", "http://127.0.0.1:5504/", "/a.mp3", "http://127.0.0.1:5504/a.mp3"},
        AudioCase{"base_with_slashes", "http://127.0.0.1:5504///", "/a.mp3", "http://127.0.0.1:5504/a.mp3"},
        AudioCase{"base_with_path", "http://h/api/", "/a.mp3", "http://h/api/a.mp3"},
        AudioCase{"value_slashes_kept", "http://h", "//cdn/a.mp3", "http://h//cdn/a.mp3"},
        AudioCase{"blank_before_slash", "http://h", " /a.mp3", " /a.mp3"},
        AudioCase{"absolute_unchanged", "http://h", "https://cdn.example/a.mp3", "https://cdn.example/a.mp3"},
        AudioCase{"relative_path_unchanged", "http://h", "music/a.mp3", "music/a.mp3"},
        AudioCase{"empty_unchanged", "http://h", "", ""}, AudioCase{"absent_is_empty", "http://h", std::nullopt, ""},
        AudioCase{"slash_alone", "http://h/", "/", "http://h/"}),
    [](const testing::TestParamInfo<AudioCase>& info) { return info.param.label; });

// The song-list commands parse the service's songs, convert them and answer with the array.
std::string convert_list(const std::string& songs, std::string_view base) {
    // The list is read with its source text, so a bad song throws with a position and fails the
    // test rather than the comparison.
    auto list = json::kinds::list_of(cloud_song_vo_record().kind()).read(json::parse(songs), json::Context(songs));
    return json::dump(serialize_cloud_song_candidates(to_cloud_song_candidates(std::move(list), base)));
}

TEST(CandidateConversion, DropsBlankNamesAndKeepsTheOrder) {
    // Names that are empty or only blanks, tab and U+3000 included, are dropped while the rest
    // keep their order.
    EXPECT_EQ(convert_list(R"([{"name":"a"},{"name":"  "},{"name":""},{"name":"\u3000\t"},{"name":"b"}])", "http://h"),
              R"([{"name":"a","artistName":null,"album":null,"duration":null,"coverUrl":null,"audioUrl":""},)"
              R"({"name":"b","artistName":null,"album":null,"duration":null,"coverUrl":null,"audioUrl":""}])");
    // When every name is blank, the answer is an empty array.
    EXPECT_EQ(convert_list(R"([{"name":" "},{"name":"\n"}])", "http://h"), "[]");
    EXPECT_EQ(convert_list("[]", "http://h"), "[]");
}

TEST(CandidateConversion, MovesFieldsOverAndDropsTheRest) {
    // "4:29" becomes 4*60 + 29 = 269, and the numeric id 7 becomes "7". The name keeps its blanks,
    // and only the audio address is joined, not the cover. lyric, lyricUrl and isFavorited are not
    // carried over.
    EXPECT_EQ(
        convert_list(
            R"([{"id":7,"name":" 晴天 ","artistName":"周杰伦","album":"叶惠美","duration":"4:29","coverUrl":"/c.jpg","audioUrl":"/a.mp3","lyric":"x","lyricUrl":"/l","isFavorited":true}])",
            "http://h:5504/"),
        R"([{"id":"7","name":" 晴天 ","artistName":"周杰伦","album":"叶惠美","duration":269,"coverUrl":"/c.jpg","audioUrl":"http://h:5504/a.mp3"}])");
}

TEST(CandidateConversion, UnusableDurationBecomesNull) {
    // A duration the song reader keeps but parse_duration_value cannot use, 180.0 or "1: 30", is
    // written as null; the song itself is still converted.
    EXPECT_EQ(
        convert_list(R"([{"name":"a","duration":180.0,"audioUrl":"u"},{"name":"b","duration":"1: 30","audioUrl":"u"}])",
                     "http://h"),
        R"([{"name":"a","artistName":null,"album":null,"duration":null,"coverUrl":null,"audioUrl":"u"},)"
        R"({"name":"b","artistName":null,"album":null,"duration":null,"coverUrl":null,"audioUrl":"u"}])");
}

TEST(CandidateWriting, ARoundTripThroughTheArgumentKeepsTheCandidate) {
    // The first song has an id, a duration and a relative audio address, and the second has none
    // of them, so both written shapes are covered.
    const std::string written =
        convert_list(R"([{"id":"1","name":"n","duration":3,"audioUrl":"/a"},{"name":"m","audioUrl":"b"}])", "http://h");
    json::Node array = json::parse(written);
    // Each written candidate is read back as the page's argument and written again. Matching its
    // compact text shows the written form passes the stricter candidate record: a text id, an
    // integer duration, and no id key when absent.
    for (const json::Node& item : array.items)
        EXPECT_EQ(json::dump(to_json(cloud_song_candidate_record().read(item, json::Context()))), item.compact());
}

}  // namespace
