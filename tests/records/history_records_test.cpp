/*
 * Tests the play-history records against tables of JSON text: the play report's argument, the
 * fixed six-field record built from one history entry of any shape, and the search for the entry
 * list inside a service reply. Each helper turns its result into one comparable string: compact
 * JSON, a joined id list, or "error: " plus the message. That lets refusals sit in the same tables
 * as successes. ids_found follows the listing's path: find_history_entries picks the array, then
 * extract_play_history builds a record per entry. serialize_play_histories does both and writes
 * the array.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/app_error.hpp"
#include "records/record_case.hpp"
#include "services/records/history_records.hpp"

using namespace quillora;
using namespace quillora::services;
using records_test::case_name;
using records_test::RecordCase;

namespace {

// The play report's argument, read as the IPC layer reads it: without a source text.
std::string read_input(const std::string& text) {
    try {
        // The empty Context carries no source text, so the expected messages have no line or
        // column. The table shows the record takes either an object keyed by field name, ignoring
        // unknown keys, or a two-element array in field order. Zero, negative and empty values
        // pass.
        MusicRecordPlayInput in = music_record_play_input_record().read(json::parse(text), json::Context());
        // Joining with "|" compares both fields in one string: {"songId":"42","playDuration":90}
        // gives "42|90", and an empty id gives "|0".
        return in.song_id + "|" + std::to_string(in.play_duration);
    } catch (const json::Error& e) {
        // Only the reader's json::Error becomes a table value; any other exception fails the test.
        return std::string("error: ") + e.what();
    }
}

class PlayInputArgument : public testing::TestWithParam<RecordCase> {};
TEST_P(PlayInputArgument, ReadsOrRefusesTheReport) { EXPECT_EQ(read_input(GetParam().input), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(
    Table, PlayInputArgument,
    testing::Values(
        RecordCase{"object", R"({"songId":"42","playDuration":90,"other":true})", "42|90"},
        RecordCase{"zero_and_empty", R"({"songId":"","playDuration":0})", "|0"},
        RecordCase{"negative", R"({"playDuration":-5,"songId":"a"})", "a|-5"},
        RecordCase{"pair", R"(["s",30])", "s|30"},
        RecordCase{"numeric_song_id", R"({"songId":42,"playDuration":1})",
                   "error: invalid type: integer `42`, expected a string"},
        RecordCase{"fractional_duration", R"({"songId":"a","playDuration":1.5})",
                   "error: invalid type: floating point `1.5`, expected i64"},
        RecordCase{"text_duration", R"({"songId":"a","playDuration":"1"})",
                   "error: invalid type: string \"1\", expected i64"},
        RecordCase{"duration_out_of_range", R"({"songId":"a","playDuration":9223372036854775808})",
                   "error: invalid value: integer `9223372036854775808`, expected i64"},
        RecordCase{"null_duration", R"({"songId":"a","playDuration":null})", "error: invalid type: null, expected i64"},
        RecordCase{"missing_duration", R"({"songId":"a"})", "error: missing field `playDuration`"},
        RecordCase{"duplicate_key", R"({"songId":"a","songId":"b","playDuration":1})",
                   "error: duplicate field `songId`"},
        RecordCase{"short_pair", R"(["s"])",
                   "error: invalid length 1, expected struct MusicRecordPlayInput with 2 elements"},
        RecordCase{"long_pair", R"(["s",1,2])", "error: invalid length 3, expected fewer elements in array"}),
    case_name);

// ---- one entry ---------------------------------------------------------------------------------

std::string history_of(const std::string& entry) {
    // Parses, extracts and writes back, so the expected texts show the written key order: id,
    // songId, songName, artistName, playDuration, createTime. Every expected record carries all
    // six keys. A missing songId or createTime becomes "", and a missing name, artist or duration
    // becomes null. With no id key, the id is the compact dump of the whole entry with its keys
    // sorted, as in "present_null_id_decides" or "number_entry".
    return json::dump(to_json(extract_play_history(json::parse(entry))));
}

class PlayHistoryEntry : public testing::TestWithParam<RecordCase> {};
// Each field is looked up in a fixed alias list, and the first alias present decides even when its
// value is null or blank. So {"id":null,"historyId":7} yields no usable id, and " " under songName
// hides a later "name". Keys match case-sensitively, and a repeated key counts with its last
// value.
TEST_P(PlayHistoryEntry, LooksEveryFieldUpByItsAliases) {
    EXPECT_EQ(history_of(GetParam().input), GetParam().expected);
}
// Name, artist and song id fall back to a nested song object found under its own key list. In that
// list "song" is tried before "musicSong", and a present null "songInfo" ends the search before
// "sysSong". In "song_object_not_for_id_or_time" the song object's id, createTime and playDuration
// go unused. A blank entry-level name still falls back to the song object. Texts are trimmed,
// numbers become their JSON text ("2.50" gives "2.5"), and booleans, arrays and objects count as
// absent. Durations take integers or signed decimal text, but not clock text, fractions or values
// beyond int64.
INSTANTIATE_TEST_SUITE_P(
    Table, PlayHistoryEntry,
    testing::Values(
        RecordCase{"plain",
                   R"({"id":1,"songId":"s","songName":"n","artistName":"a","playDuration":90,"createTime":"t"})",
                   R"({"id":"1","songId":"s","songName":"n","artistName":"a","playDuration":90,"createTime":"t"})"},
        RecordCase{
            "snake_case",
            R"({"historyId":"h","song_id":5,"song_name":"n","artist_name":"a","play_duration":"12","create_time":"t"})",
            R"({"id":"h","songId":"5","songName":"n","artistName":"a","playDuration":12,"createTime":"t"})"},
        RecordCase{"later_aliases", R"({"historyId":7,"trackName":"tn","singer":"sg","duration":3,"played_at":"p"})",
                   R"({"id":"7","songId":"","songName":"tn","artistName":"sg","playDuration":3,"createTime":"p"})"},
        RecordCase{
            "present_null_id_decides", R"({"id":null,"historyId":7})",
            R"({"id":"{\"historyId\":7,\"id\":null}","songId":"","songName":null,"artistName":null,"playDuration":null,"createTime":""})"},
        RecordCase{
            "song_id_from_song_object", R"({"id":1,"song":{"id":42,"name":"Foo","singer":"Bar"}})",
            R"({"id":"1","songId":"42","songName":"Foo","artistName":"Bar","playDuration":null,"createTime":""})"},
        RecordCase{"song_object_key_order", R"({"id":1,"musicSong":null,"song":{"songId":"s1"}})",
                   R"({"id":"1","songId":"s1","songName":null,"artistName":null,"playDuration":null,"createTime":""})"},
        RecordCase{"present_null_song_object_ends_search", R"({"id":1,"songInfo":null,"sysSong":{"id":3}})",
                   R"({"id":"1","songId":"","songName":null,"artistName":null,"playDuration":null,"createTime":""})"},
        RecordCase{"non_object_song_gives_nothing", R"({"id":1,"track":"x"})",
                   R"({"id":"1","songId":"","songName":null,"artistName":null,"playDuration":null,"createTime":""})"},
        RecordCase{"last_song_object_key", R"({"id":1,"sysSong":{"song_id":"z","title":"T","artist":"A"}})",
                   R"({"id":"1","songId":"z","songName":"T","artistName":"A","playDuration":null,"createTime":""})"},
        RecordCase{"blank_name_falls_to_song", R"({"id":1,"songName":"   ","song":{"name":"Foo"}})",
                   R"({"id":"1","songId":"","songName":"Foo","artistName":null,"playDuration":null,"createTime":""})"},
        RecordCase{"present_blank_stops_entry_search", R"({"id":1,"songName":" ","name":"Later"})",
                   R"({"id":"1","songId":"","songName":null,"artistName":null,"playDuration":null,"createTime":""})"},
        RecordCase{"texts_trimmed", R"({"id":" 1 ","songId":" s ","songName":" n ","createTime":" t "})",
                   R"({"id":"1","songId":"s","songName":"n","artistName":null,"playDuration":null,"createTime":"t"})"},
        RecordCase{
            "numbers_as_json_text", R"({"id":2.50,"songId":-3,"songName":12,"createTime":1700000000000})",
            R"({"id":"2.5","songId":"-3","songName":"12","artistName":null,"playDuration":null,"createTime":"1700000000000"})"},
        RecordCase{
            "non_texts_give_nothing", R"({"id":true,"songId":[1],"songName":{"a":1},"createTime":false})",
            R"({"id":"{\"createTime\":false,\"id\":true,\"songId\":[1],\"songName\":{\"a\":1}}","songId":"","songName":null,"artistName":null,"playDuration":null,"createTime":""})"},
        RecordCase{
            "song_object_not_for_id_or_time", R"({"song":{"id":9,"createTime":"t","playDuration":5}})",
            R"({"id":"{\"song\":{\"createTime\":\"t\",\"id\":9,\"playDuration\":5}}","songId":"9","songName":null,"artistName":null,"playDuration":null,"createTime":""})"},
        RecordCase{"duration_text_with_blanks", R"({"id":1,"playDuration":" 90 "})",
                   R"({"id":"1","songId":"","songName":null,"artistName":null,"playDuration":90,"createTime":""})"},
        RecordCase{"duration_clock_text", R"({"id":1,"playDuration":"1:30"})",
                   R"({"id":"1","songId":"","songName":null,"artistName":null,"playDuration":null,"createTime":""})"},
        RecordCase{"duration_fraction", R"({"id":1,"playDuration":12.5})",
                   R"({"id":"1","songId":"","songName":null,"artistName":null,"playDuration":null,"createTime":""})"},
        RecordCase{"duration_above_range", R"({"id":1,"playDuration":9223372036854775808})",
                   R"({"id":"1","songId":"","songName":null,"artistName":null,"playDuration":null,"createTime":""})"},
        RecordCase{"present_null_duration_decides", R"({"id":1,"playDuration":null,"duration":30})",
                   R"({"id":"1","songId":"","songName":null,"artistName":null,"playDuration":null,"createTime":""})"},
        RecordCase{"duration_signed_text", R"({"id":1,"play_duration":"-7"})",
                   R"({"id":"1","songId":"","songName":null,"artistName":null,"playDuration":-7,"createTime":""})"},
        RecordCase{"number_entry", "5",
                   R"({"id":"5","songId":"","songName":null,"artistName":null,"playDuration":null,"createTime":""})"},
        RecordCase{
            "string_entry", R"("x")",
            R"({"id":"\"x\"","songId":"","songName":null,"artistName":null,"playDuration":null,"createTime":""})"},
        RecordCase{
            "keys_are_case_sensitive", R"({"ID":1,"SongId":2})",
            R"({"id":"{\"ID\":1,\"SongId\":2}","songId":"","songName":null,"artistName":null,"playDuration":null,"createTime":""})"},
        RecordCase{"repeated_key_last_wins", R"({"id":1,"id":2})",
                   R"({"id":"2","songId":"","songName":null,"artistName":null,"playDuration":null,"createTime":""})"}),
    case_name);

// The keys are tried in the array's order, not the object's, and the first key present decides.
TEST(FirstTextByKeys, StopsAtTheFirstPresentKey) {
    constexpr std::array<std::string_view, 3> keys = {"a", "b", "c"};
    // "c" comes first in the object but "b" comes first in keys, so " 2 " is chosen and trimmed to
    // "2".
    EXPECT_EQ(first_text_by_keys(json::parse(R"({"c":"3","b":" 2 "})"), keys), "2");
    // "b" is present with null, so the search stops there and "3" under "c" is not used.
    EXPECT_EQ(first_text_by_keys(json::parse(R"({"b":null,"c":"3"})"), keys), std::nullopt);
    EXPECT_EQ(first_text_by_keys(json::parse(R"({"x":"1"})"), keys), std::nullopt);
    // An array has no keys, so nothing is found.
    EXPECT_EQ(first_text_by_keys(json::parse(R"(["a"])"), keys), std::nullopt);
    // An integer beyond int64 is still returned as its JSON text.
    EXPECT_EQ(first_text_by_keys(json::parse(R"({"a":18446744073709551615})"), keys), "18446744073709551615");
}

// ---- the list ----------------------------------------------------------------------------------

std::string ids_found(const std::optional<std::string>& data, const std::string& reply) {
    // Left empty when the row has no data, so find_history_entries has only the reply's top level
    // to search.
    std::optional<json::Node> data_node;
    if (data) data_node = json::parse(*data);
    json::Node reply_node = json::parse(reply);
    try {
        std::string out;
        // Each found entry goes through extract_play_history and only its id is kept, comma-joined
        // in list order; "[1,2]" means ids "1" then "2".
        for (const json::Node& entry : find_history_entries(data_node, reply_node))
            out += (out.empty() ? "" : ",") + extract_play_history(entry).id;
        return "[" + out + "]";
    } catch (const AppError& e) {
        // find_history_entries reports a missing list as AppError, and its detail is compared
        // against kNoList.
        return "error: " + e.detail();
    }
}

// One row of the list table: the envelope's data text, the whole reply text, and the expected ids
// or error.
struct ListCase {
    std::string label;
    std::optional<std::string> data;  // none: the envelope has no data (or null)
    std::string reply;
    std::string expected;
};

// The detail expected when neither data nor the reply's top level holds a list.
const std::string kNoList = "error: 解析 playHistories 失败: data 不是数组/分页/命名列表";

class HistoryList : public testing::TestWithParam<ListCase> {};
TEST_P(HistoryList, FindsTheEntries) { EXPECT_EQ(ids_found(GetParam().data, GetParam().reply), GetParam().expected); }
// The table pins the search order. Data itself is used when it is an array. Otherwise data's
// "records", then "rows", then "playHistories" are tried, each only when it is an array, so null,
// "x" and {} are passed over. Failing that, the reply's top-level "rows" is used, and then the
// error. An empty array counts as found and gives "[]". Entries need not be objects: 5, "s" and
// null become ids by their JSON text.
INSTANTIATE_TEST_SUITE_P(
    Table, HistoryList,
    testing::Values(ListCase{"data_array", R"([{"id":1},{"id":2}])", R"({"code":200,"data":[{"id":1},{"id":2}]})",
                             "[1,2]"},
                    ListCase{"data_records", R"({"records":[{"id":3}],"total":1})", "{}", "[3]"},
                    ListCase{"records_not_array_then_rows", R"({"records":null,"rows":[{"id":4}]})", "{}", "[4]"},
                    ListCase{"named_list", R"({"records":"x","rows":{},"playHistories":[{"id":5}]})", "{}", "[5]"},
                    ListCase{"records_before_rows", R"({"rows":[{"id":1}],"records":[{"id":2}]})", "{}", "[2]"},
                    ListCase{"no_data_top_level_rows", std::nullopt,
                             R"({"code":200,"total":2,"rows":[{"id":6},{"id":7}]})", "[6,7]"},
                    ListCase{"data_without_list_then_top_level", R"({"total":0})",
                             R"({"code":200,"data":{"total":0},"rows":[]})", "[]"},
                    ListCase{"string_data_no_list", R"("x")", R"({"code":200,"data":"x"})", kNoList},
                    ListCase{"no_data_no_list", std::nullopt, R"({"code":200})", kNoList},
                    ListCase{"empty_data_array", "[]", R"({"code":200,"data":[]})", "[]"},
                    ListCase{"entries_of_every_kind", R"([5,"s",null,{"id":"x"}])", "{}", R"([5,"s",null,x])"}),
    [](const testing::TestParamInfo<ListCase>& info) { return info.param.label; });

TEST(PlayHistoryListing, AnswersWithOneRecordPerEntryInOrder) {
    // The list sits under data's "rows". The first entry takes its id from "historyId" and its
    // song fields from "song", and the bare 7 becomes a record with id "7".
    const json::Node reply =
        json::parse(R"({"code":200,"data":{"rows":[{"historyId":2,"song":{"id":8,"name":"b"}},7]}})");
    // serialize_play_histories gets the data node and the whole reply, and writes one record per
    // entry in list order.
    EXPECT_EQ(json::dump(serialize_play_histories(*reply.find("data"), reply)),
              R"([{"id":"2","songId":"8","songName":"b","artistName":null,"playDuration":null,"createTime":""},)"
              R"({"id":"7","songId":"","songName":null,"artistName":null,"playDuration":null,"createTime":""}])");
    // An empty data array answers with an empty array, not an error.
    const json::Node empty = json::parse(R"({"code":200,"data":[]})");
    EXPECT_EQ(json::dump(serialize_play_histories(*empty.find("data"), empty)), "[]");
    // With no data and no top-level list, the call throws instead of answering.
    EXPECT_THROW((void)serialize_play_histories(std::nullopt, json::parse(R"({"code":200})")), AppError);
}

}  // namespace
