/*
 * Checks the user collection records (playlists, playlist songs, favourites) and the helpers that
 * build request bodies and read reply values. The record suites run each input through
 * read_then_write as the catalog tests do, but here with stricter required fields and an integer
 * songCount. Separate tests cover the id reader, the toggle-favourite result writer and the
 * compacter that sorts object keys by byte. The request-body builders are checked to produce keys
 * in that same byte order. Two readers that pull a playlist id out of reply data are also covered:
 * one strips quotes, and the other fails with a Custom AppError.
 */
#include <gtest/gtest.h>

#include "core/app_error.hpp"
#include "records/record_case.hpp"
#include "services/records/collection_records.hpp"

using namespace quillora;
using namespace quillora::services;
using records_test::case_name;
using records_test::read_then_write;
using records_test::RecordCase;

namespace {

// The same generic writer as in the catalog tests, with to_json chosen per record type.
auto write = [](const auto& value) { return to_json(value); };

// Only coverUrl may be missing, and it is then written as null. id takes a string or a number but
// not null; strings keep their blanks, as in " 15 ", and 1.5 is written as "1.5". songCount must
// be a JSON integer that fits i64, so "3", 3.0 and 9223372036854775808 (one past the i64 maximum)
// fail, while -1 and 0 are written back as numbers.
class MusicPlaylistReading : public testing::TestWithParam<RecordCase> {};
TEST_P(MusicPlaylistReading, ReadsAndWritesTheUsersPlaylist) {
    EXPECT_EQ(read_then_write(music_playlist_record(), GetParam().input, write), GetParam().expected);
}
// When several fields are missing, only the first in field order is reported, so {"id":1} names
// name, at column 8 where the object closes. A duplicate key fails at the end of its second value:
// the second id's 2 sits at column 14. userId is not in this record and is dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, MusicPlaylistReading,
    testing::Values(
        RecordCase{"numeric_id", R"({"id":15,"name":"n","songCount":3,"isPublic":"1","createTime":"t"})",
                   R"({"id":"15","name":"n","coverUrl":null,"songCount":3,"isPublic":"1","createTime":"t"})"},
        RecordCase{
            "text_id_keeps_blanks",
            R"({"id":" 15 ","name":"n","coverUrl":"/c","songCount":-1,"isPublic":"0","createTime":"t","userId":9})",
            R"({"id":" 15 ","name":"n","coverUrl":"/c","songCount":-1,"isPublic":"0","createTime":"t"})"},
        RecordCase{"fraction_id", R"({"id":1.5,"name":"n","songCount":0,"isPublic":"1","createTime":"t"})",
                   R"({"id":"1.5","name":"n","coverUrl":null,"songCount":0,"isPublic":"1","createTime":"t"})"},
        RecordCase{"by_position", R"([7,"n",null,2,"1","t"])",
                   R"({"id":"7","name":"n","coverUrl":null,"songCount":2,"isPublic":"1","createTime":"t"})"},
        RecordCase{"null_id", R"({"id":null,"name":"n","songCount":3,"isPublic":"1","createTime":"t"})",
                   "error: expected string or number, got null at line 1 column 10"},
        RecordCase{"object_id", R"({"id":{"v":1},"name":"n","songCount":3,"isPublic":"1","createTime":"t"})",
                   "error: expected string or number, got {\"v\":1} at line 1 column 13"},
        RecordCase{"missing_id", R"({"name":"n","songCount":3,"isPublic":"1","createTime":"t"})",
                   "error: missing field `id` at line 1 column 58"},
        RecordCase{"first_missing_reported", R"({"id":1})", "error: missing field `name` at line 1 column 8"},
        RecordCase{"song_count_text", R"({"id":1,"name":"n","songCount":"3","isPublic":"1","createTime":"t"})",
                   "error: invalid type: string \"3\", expected i64 at line 1 column 34"},
        RecordCase{"song_count_fraction", R"({"id":1,"name":"n","songCount":3.0,"isPublic":"1","createTime":"t"})",
                   "error: invalid type: floating point `3.0`, expected i64 at line 1 column 34"},
        RecordCase{"song_count_out_of_range",
                   R"({"id":1,"name":"n","songCount":9223372036854775808,"isPublic":"1","createTime":"t"})",
                   "error: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 50"},
        RecordCase{"public_as_number", R"({"id":1,"name":"n","songCount":3,"isPublic":1,"createTime":"t"})",
                   "error: invalid type: integer `1`, expected a string at line 1 column 45"},
        RecordCase{"null_create_time", R"({"id":1,"name":"n","songCount":3,"isPublic":"1","createTime":null})",
                   "error: invalid type: null, expected a string at line 1 column 65"},
        RecordCase{"duplicate_key", R"({"id":1,"id":2,"name":"n","songCount":3,"isPublic":"1","createTime":"t"})",
                   "error: duplicate field `id` at line 1 column 14"},
        RecordCase{"short_array", R"([7,"n",null,2,"1"])",
                   "error: invalid length 5, expected struct MusicPlaylist with 6 elements at line 1 column 18"}),
    case_name);

// id and songId are required and take strings or numbers. duration must be text such as "03:30",
// so 210 fails, and the other fields are optional.
class MusicPlaylistSongReading : public testing::TestWithParam<RecordCase> {};
TEST_P(MusicPlaylistSongReading, ReadsAndWritesThePlaylistSong) {
    EXPECT_EQ(read_then_write(music_playlist_song_record(), GetParam().input, write), GetParam().expected);
}
// The array form takes seven elements, and an eighth fails at column 34, where the array closes.
INSTANTIATE_TEST_SUITE_P(
    Table, MusicPlaylistSongReading,
    testing::Values(
        RecordCase{
            "ids_only", R"({"id":1,"songId":"s9"})",
            R"({"id":"1","songId":"s9","songName":null,"artistName":null,"duration":null,"coverUrl":null,"audioUrl":null})"},
        RecordCase{
            "every_field",
            R"({"id":"1","songId":2,"songName":"a","artistName":"b","duration":"03:30","coverUrl":"/c","audioUrl":"/a"})",
            R"({"id":"1","songId":"2","songName":"a","artistName":"b","duration":"03:30","coverUrl":"/c","audioUrl":"/a"})"},
        RecordCase{
            "by_position", R"([1,2,null,null,"3:30",null,"/a"])",
            R"({"id":"1","songId":"2","songName":null,"artistName":null,"duration":"3:30","coverUrl":null,"audioUrl":"/a"})"},
        RecordCase{"numeric_duration", R"({"id":1,"songId":2,"duration":210})",
                   "error: invalid type: integer `210`, expected a string at line 1 column 33"},
        RecordCase{"song_id_boolean", R"({"id":1,"songId":true})",
                   "error: expected string or number, got true at line 1 column 21"},
        RecordCase{"missing_song_id", R"({"id":1})", "error: missing field `songId` at line 1 column 8"},
        RecordCase{"long_array", R"([1,2,null,null,"3:30",null,"/a",0])",
                   "error: invalid length 8, expected fewer elements in array at line 1 column 34"}),
    case_name);

// id, songId and createTime are required. Input keys may come in any order and unknown ones such
// as extra are dropped, but output follows the record's field order. A null or array id is echoed
// as compact JSON in the error.
class MusicFavoriteReading : public testing::TestWithParam<RecordCase> {};
TEST_P(MusicFavoriteReading, ReadsAndWritesTheFavourite) {
    EXPECT_EQ(read_then_write(music_favorite_record(), GetParam().input, write), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, MusicFavoriteReading,
    testing::Values(
        RecordCase{
            "numeric_ids", R"({"id":12,"songId":34,"createTime":"t"})",
            R"({"id":"12","songId":"34","songName":null,"artistName":null,"songCoverUrl":null,"createTime":"t"})"},
        RecordCase{
            "every_field",
            R"({"createTime":"t","songCoverUrl":"/c","artistName":"a","songName":"s","songId":"x","id":"y","extra":[]})",
            R"({"id":"y","songId":"x","songName":"s","artistName":"a","songCoverUrl":"/c","createTime":"t"})"},
        RecordCase{"song_id_null", R"({"id":1,"songId":null,"createTime":"t"})",
                   "error: expected string or number, got null at line 1 column 21"},
        RecordCase{"id_array", R"({"id":[1],"songId":1,"createTime":"t"})",
                   "error: expected string or number, got [1] at line 1 column 9"},
        RecordCase{"missing_create_time", R"({"id":1,"songId":1})",
                   "error: missing field `createTime` at line 1 column 19"},
        RecordCase{"create_time_number", R"({"id":1,"songId":1,"createTime":1})",
                   "error: invalid type: integer `1`, expected a string at line 1 column 33"},
        RecordCase{"by_position", R"([1,2,"s",null,null,"t"])",
                   R"({"id":"1","songId":"2","songName":"s","artistName":null,"songCoverUrl":null,"createTime":"t"})"},
        RecordCase{"short_array", R"([1,2,"s",null,null])",
                   "error: invalid length 5, expected struct MusicFavorite with 6 elements at line 1 column 19"}),
    case_name);

// isFavorited is written before songId, and songId is written exactly as given, blanks and empty
// text included.
TEST(MusicToggleFavoriteResultWriting, StateFirstThenTheSongAsAsked) {
    EXPECT_EQ(json::dump(to_json(MusicToggleFavoriteResult{true, " 歌 1 "})),
              R"({"isFavorited":true,"songId":" 歌 1 "})");
    EXPECT_EQ(json::dump(to_json(MusicToggleFavoriteResult{false, ""})), R"({"isFavorited":false,"songId":""})");
}

// Numbers keep the text they were written with, so 12.0 stays "12.0" and 18446744073709551615, the
// u64 maximum, is returned unchanged. Strings keep their blanks.
TEST(RequiredIdText, ReadsTextsAndNumbersOnly) {
    // A default Context is used, and the messages checked below carry no line and column.
    json::Context ctx;
    EXPECT_EQ(deserialize_required_id_text(json::parse("42"), ctx), "42");
    EXPECT_EQ(deserialize_required_id_text(json::parse("-42"), ctx), "-42");
    EXPECT_EQ(deserialize_required_id_text(json::parse("18446744073709551615"), ctx), "18446744073709551615");
    EXPECT_EQ(deserialize_required_id_text(json::parse("12.0"), ctx), "12.0");
    EXPECT_EQ(deserialize_required_id_text(json::parse(R"(" 4 ")"), ctx), " 4 ");
    // Each bad input is already compact JSON, so the expected message is the fixed prefix followed
    // by the input itself. ADD_FAILURE flags any input that does not throw.
    for (const char* bad : {"null", "true", "false", "[1,2]", R"({"a":1})"}) {
        try {
            (void)deserialize_required_id_text(json::parse(bad), ctx);
            ADD_FAILURE() << bad;
        } catch (const json::Error& e) {
            EXPECT_EQ(e.what(), std::string("expected string or number, got ") + bad);
        }
    }
}

// ---- generic values, request bodies, reply values ----------------------------------------------

TEST(GenericCompact, SortsKeysByByteAndKeepsTheLastDuplicate) {
    // Keys are ordered by their bytes: B (0x42) precedes a (0x61), and a precedes a2 because it is
    // a prefix of it. The duplicate b keeps its last value, 2. Whitespace is dropped and nested
    // objects are sorted too.
    EXPECT_EQ(generic_compact(json::parse(R"({"b":1,"a":{"z":[1, 2.5],"y":null},"B":"x","a2":true,"b":2})")),
              R"({"B":"x","a":{"y":null,"z":[1,2.5]},"a2":true,"b":2})");
    // In UTF-8, é begins with a byte above 0x7F, so it sorts after z.
    EXPECT_EQ(generic_compact(json::parse(R"({"é":1,"z":2})")), R"({"z":2,"é":1})");
    EXPECT_EQ(generic_compact(json::parse(R"("a\"b\n")")), R"("a\"b\n")");
}

// An optional member is left out when it is std::nullopt, but an empty coverUrl is still written.
// userId is written as a number, negatives included, and songIds keep their order and duplicates.
// In every body the keys are in byte order.
TEST(PlaylistBodies, KeysInByteOrderCompact) {
    EXPECT_EQ(add_playlist_body("新建歌单", 7), R"({"name":"新建歌单","userId":7})");
    EXPECT_EQ(add_playlist_body("n", -3), R"({"name":"n","userId":-3})");
    EXPECT_EQ(add_playlist_body("", std::nullopt), R"({"name":""})");
    EXPECT_EQ(update_playlist_body("42", "n", std::string("/c.png")), R"({"coverUrl":"/c.png","id":"42","name":"n"})");
    EXPECT_EQ(update_playlist_body("42", "n", std::string()), R"({"coverUrl":"","id":"42","name":"n"})");
    EXPECT_EQ(update_playlist_body("42", "n", std::nullopt), R"({"id":"42","name":"n"})");
    EXPECT_EQ(add_songs_to_playlist_body("p", {"3", "1", "3"}), R"({"playlistId":"p","songIds":["3","1","3"]})");
    EXPECT_EQ(add_songs_to_playlist_body("p", {}), R"({"playlistId":"p","songIds":[]})");
    // Quotes, newline, tab and backslash are escaped, while Chinese text stays raw UTF-8.
    EXPECT_EQ(import_playlist_body("我的\"歌单\"", "晴天 - 周杰伦\n七里香\t\\"),
              R"({"playlistName":"我的\"歌单\"","songListText":"晴天 - 周杰伦\n七里香\t\\"})");
}

// One table row: label names the generated test, data is the JSON parsed as input, and expected is
// the wanted text or "error: " message.
struct DataTextCase {
    std::string label;
    std::string data;
    std::string expected;
};
class CreatedPlaylistText : public testing::TestWithParam<DataTextCase> {};
// The value is written compactly, then double-quote characters are stripped from both ends. Inner
// escapes stay as written, numbers are reformatted (1.50 becomes 1.5), and object keys are sorted.
TEST_P(CreatedPlaylistText, IsTheCompactTextWithoutOuterQuotes) {
    EXPECT_EQ(created_playlist_text(json::parse(GetParam().data)), GetParam().expected);
}
// In every_outer_quote, the compact text "\"\"x\"" loses one leading quote, where stripping stops
// at a backslash, and two trailing quotes, again stopping at a backslash, leaving \"\"x\.
INSTANTIATE_TEST_SUITE_P(Table, CreatedPlaylistText,
                         testing::Values(DataTextCase{"string", R"("15")", "15"}, DataTextCase{"number", "15", "15"},
                                         DataTextCase{"boolean", "true", "true"},
                                         DataTextCase{"fraction", "1.50", "1.5"},
                                         DataTextCase{"object", R"({"b":1,"a":"x"})", R"({"a":"x","b":1})"},
                                         DataTextCase{"inner_quote_escaped", R"("a\"b")", R"(a\"b)"},
                                         DataTextCase{"backslash_escaped", R"("a\\b")", R"(a\\b)"},
                                         DataTextCase{"every_outer_quote", R"("\"\"x\"")", R"(\"\"x\)"},
                                         DataTextCase{"empty_string", R"("")", ""}),
                         [](const testing::TestParamInfo<DataTextCase>& info) { return info.param.label; });

class ImportedPlaylistId : public testing::TestWithParam<DataTextCase> {};
// Any AppError must be of kind Custom. Its detail gets the "error: " prefix so that ids and
// failures compare as one string, and ASSERT_EQ ends the test at once on any other kind.
TEST_P(ImportedPlaylistId, TakesPlaylistIdOfAnObject) {
    std::string got;
    try {
        got = imported_playlist_id(json::parse(GetParam().data));
    } catch (const AppError& e) {
        ASSERT_EQ(e.kind(), ErrorKind::Custom);
        got = "error: " + e.detail();
    }
    EXPECT_EQ(got, GetParam().expected);
}
// A playlistId string yields its unescaped content with blanks and inner quotes kept. null,
// booleans, numbers and objects yield their compact text, with object keys sorted. An empty
// string, a missing key or non-object data all raise the same Custom error.
INSTANTIATE_TEST_SUITE_P(
    Table, ImportedPlaylistId,
    testing::Values(DataTextCase{"text", R"({"playlistId":"123"})", "123"},
                    DataTextCase{"number", R"({"playlistId":123,"count":4})", "123"},
                    DataTextCase{"text_with_blanks", R"({"playlistId":" 12 "})", " 12 "},
                    DataTextCase{"text_with_quotes_kept", R"({"playlistId":"\"7\""})", "\"7\""},
                    DataTextCase{"null_is_the_word", R"({"playlistId":null})", "null"},
                    DataTextCase{"boolean", R"({"playlistId":true})", "true"},
                    DataTextCase{"nested_object", R"({"playlistId":{"b":1,"a":2}})", R"({"a":2,"b":1})"},
                    DataTextCase{"empty_text", R"({"playlistId":""})", "error: 导入失败：未返回歌单 id"},
                    DataTextCase{"missing", R"({"id":5})", "error: 导入失败：未返回歌单 id"},
                    DataTextCase{"bare_string", R"("123")", "error: 导入失败：未返回歌单 id"},
                    DataTextCase{"bare_number", "123", "error: 导入失败：未返回歌单 id"},
                    DataTextCase{"array", R"([{"playlistId":1}])", "error: 导入失败：未返回歌单 id"}),
    [](const testing::TestParamInfo<DataTextCase>& info) { return info.param.label; });

}  // namespace
