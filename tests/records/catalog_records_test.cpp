/*
 * Checks how four catalog record kinds are read from reply JSON and written back. Each
 * parameterised suite passes a RecordCase input through read_then_write with one record's reader
 * and compares the result with either the expected output or an "error: " message that carries a
 * line and column. The cases settle which fields are required, which text fields also accept
 * numbers, and that a record may arrive as an object or as an array in field order. They also show
 * that written keys follow the record's field order, not the input's. A last test reads a list of
 * artists and writes an empty ranking list.
 */
#include <gtest/gtest.h>

#include "records/record_case.hpp"
#include "services/records/catalog_records.hpp"

using namespace quillora;
using namespace quillora::services;
using records_test::case_name;
using records_test::read_then_write;
using records_test::RecordCase;

namespace {

// Generic, so one lambda serves every record type below; the argument's type picks the to_json
// overload.
auto write = [](const auto& value) { return to_json(value); };

// Every field is optional, so {} writes four nulls, always in the order dictLabel, dictValue,
// isDefault, remark. Unknown keys such as x are dropped, and key matching is case-sensitive, so
// DictLabel is ignored.
class DictDataDtoReading : public testing::TestWithParam<RecordCase> {};
TEST_P(DictDataDtoReading, ReadsAndWritesTheCategory) {
    EXPECT_EQ(read_then_write(dict_data_dto_record(), GetParam().input, write), GetParam().expected);
}
// Error columns point at the last character read: in {"isDefault":true} the value ends at column
// 17, and in ["a","b","c"] the closing bracket is column 13. The array form needs exactly four
// elements, and three or five fail with different messages.
INSTANTIATE_TEST_SUITE_P(
    Table, DictDataDtoReading,
    testing::Values(
        RecordCase{"empty_object", "{}", R"({"dictLabel":null,"dictValue":null,"isDefault":null,"remark":null})"},
        RecordCase{"texts_unchanged",
                   R"({"remark":" r ","dictValue":"pop","dictLabel":"流行","isDefault":"Y","x":[1]})",
                   R"({"dictLabel":"流行","dictValue":"pop","isDefault":"Y","remark":" r "})"},
        RecordCase{"by_position", R"(["流行","pop","N",null])",
                   R"({"dictLabel":"流行","dictValue":"pop","isDefault":"N","remark":null})"},
        RecordCase{"default_as_boolean", R"({"isDefault":true})",
                   "error: invalid type: boolean `true`, expected a string at line 1 column 17"},
        RecordCase{"value_as_number", R"({"dictValue":1})",
                   "error: invalid type: integer `1`, expected a string at line 1 column 14"},
        RecordCase{"short_array", R"(["a","b","c"])",
                   "error: invalid length 3, expected struct DictDataDto with 4 elements at line 1 column 13"},
        RecordCase{"long_array", R"(["a","b","c","d","e"])",
                   "error: invalid length 5, expected fewer elements in array at line 1 column 21"},
        RecordCase{"duplicate_key", R"({"remark":"a","remark":"b"})",
                   "error: duplicate field `remark` at line 1 column 26"},
        RecordCase{"keys_match_case", R"({"DictLabel":"a"})",
                   R"({"dictLabel":null,"dictValue":null,"isDefault":null,"remark":null})"}),
    case_name);

// Only name is required, and it must be a non-null string. id, userId and songCount accept a
// string, a number or null, and a number is written as its text, so 12.5 becomes "12.5". Any other
// kind is echoed in the error as compact JSON. isPublic accepts only a string.
class PlaylistVoReading : public testing::TestWithParam<RecordCase> {};
TEST_P(PlaylistVoReading, ReadsAndWritesTheCatalogPlaylist) {
    EXPECT_EQ(read_then_write(playlist_vo_record(), GetParam().input, write), GetParam().expected);
}
// The array form takes all nine fields in the order id, userId, name, coverUrl, songCount,
// isPublic, category, authorName, createTime. Keys outside the record, such as total and page, are
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Table, PlaylistVoReading,
    testing::Values(
        RecordCase{
            "only_name", R"({"name":"n"})",
            R"({"id":null,"userId":null,"name":"n","coverUrl":null,"songCount":null,"isPublic":null,"category":null,"authorName":null,"createTime":null})"},
        RecordCase{
            "ids_from_numbers", R"({"id":3,"userId":12.5,"name":"n","songCount":12})",
            R"({"id":"3","userId":"12.5","name":"n","coverUrl":null,"songCount":"12","isPublic":null,"category":null,"authorName":null,"createTime":null})"},
        RecordCase{
            "ids_from_texts", R"({"id":"3","name":"","songCount":"12","isPublic":"1","total":99,"page":{"a":1}})",
            R"({"id":"3","userId":null,"name":"","coverUrl":null,"songCount":"12","isPublic":"1","category":null,"authorName":null,"createTime":null})"},
        RecordCase{
            "by_position", R"([1,2,"n","c",3,"0","pop","au","2024-01-01"])",
            R"({"id":"1","userId":"2","name":"n","coverUrl":"c","songCount":"3","isPublic":"0","category":"pop","authorName":"au","createTime":"2024-01-01"})"},
        RecordCase{"missing_name", R"({"id":1})", "error: missing field `name` at line 1 column 8"},
        RecordCase{"null_name", R"({"name":null})", "error: invalid type: null, expected a string at line 1 column 12"},
        RecordCase{"public_as_number", R"({"name":"n","isPublic":1})",
                   "error: invalid type: integer `1`, expected a string at line 1 column 24"},
        RecordCase{"id_boolean", R"({"id":true,"name":"n"})",
                   "error: expected string/number/null, got true at line 1 column 10"},
        RecordCase{"song_count_object", R"({"name":"n","songCount":{"a":1}})",
                   "error: expected string/number/null, got {\"a\":1} at line 1 column 31"},
        RecordCase{"short_array", R"([1,2,"n","c",3,"0","pop","au"])",
                   "error: invalid length 8, expected struct PlaylistVo with 9 elements at line 1 column 30"},
        RecordCase{"not_a_record", "true",
                   "error: invalid type: boolean `true`, expected struct PlaylistVo at line 1 column 4"}),
    case_name);

// Only name is required. id turns the number 5 into "5", while status must be text, so 0 fails at
// column 22, where that value ends.
class ArtistVoReading : public testing::TestWithParam<RecordCase> {};
TEST_P(ArtistVoReading, ReadsAndWritesTheArtist) {
    EXPECT_EQ(read_then_write(artist_vo_record(), GetParam().input, write), GetParam().expected);
}
// Seven array elements are expected. An eighth fails once the array closes, at column 38.
INSTANTIATE_TEST_SUITE_P(
    Table, ArtistVoReading,
    testing::Values(
        RecordCase{
            "only_name", R"({"name":"周杰伦"})",
            R"({"id":null,"name":"周杰伦","avatar":null,"area":null,"introduction":null,"status":null,"createTime":null})"},
        RecordCase{
            "every_field",
            R"({"id":5,"name":"a","avatar":"/v","area":"港台","introduction":"i","status":"0","createTime":"t"})",
            R"({"id":"5","name":"a","avatar":"/v","area":"港台","introduction":"i","status":"0","createTime":"t"})"},
        RecordCase{
            "by_position", R"(["5","a",null,null,null,"1",null])",
            R"({"id":"5","name":"a","avatar":null,"area":null,"introduction":null,"status":"1","createTime":null})"},
        RecordCase{"missing_name", R"({"area":"x"})", "error: missing field `name` at line 1 column 12"},
        RecordCase{"status_as_number", R"({"name":"a","status":0})",
                   "error: invalid type: integer `0`, expected a string at line 1 column 22"},
        RecordCase{"long_array", R"(["5","a",null,null,null,"1",null,null])",
                   "error: invalid length 8, expected fewer elements in array at line 1 column 38"}),
    case_name);

// Every field is optional. id and sortOrder take numbers and write them as text, while rankType
// and status need strings, and sortOrder rejects false.
class RankVoReading : public testing::TestWithParam<RecordCase> {};
TEST_P(RankVoReading, ReadsAndWritesTheRankingList) {
    EXPECT_EQ(read_then_write(rank_vo_record(), GetParam().input, write), GetParam().expected);
}
// An empty array fails with length 0 at column 2, its closing bracket.
INSTANTIATE_TEST_SUITE_P(
    Table, RankVoReading,
    testing::Values(
        RecordCase{
            "empty_object", "{}",
            R"({"id":null,"rankType":null,"rankName":null,"description":null,"coverUrl":null,"updateCycle":null,"sortOrder":null,"status":null,"createTime":null})"},
        RecordCase{
            "sort_order_number", R"({"id":1,"sortOrder":3,"rankName":"热歌榜"})",
            R"({"id":"1","rankType":null,"rankName":"热歌榜","description":null,"coverUrl":null,"updateCycle":null,"sortOrder":"3","status":null,"createTime":null})"},
        RecordCase{
            "by_position", R"(["1","hot","热歌榜","d","/c","daily","2","0","t"])",
            R"({"id":"1","rankType":"hot","rankName":"热歌榜","description":"d","coverUrl":"/c","updateCycle":"daily","sortOrder":"2","status":"0","createTime":"t"})"},
        RecordCase{"type_as_number", R"({"rankType":1})",
                   "error: invalid type: integer `1`, expected a string at line 1 column 13"},
        RecordCase{"status_as_number", R"({"status":1})",
                   "error: invalid type: integer `1`, expected a string at line 1 column 11"},
        RecordCase{"sort_order_boolean", R"({"sortOrder":false})",
                   "error: expected string/number/null, got false at line 1 column 18"},
        RecordCase{"duplicate_key", R"({"id":1,"id":2})", "error: duplicate field `id` at line 1 column 14"},
        RecordCase{"short_array", "[]",
                   "error: invalid length 0, expected struct RankVo with 9 elements at line 1 column 2"}),
    case_name);

// list_of wraps the artist reader, so each element obeys the ArtistVoReading rules. Elements keep
// the reply's order and are written in full, with nulls for absent fields.
TEST(CatalogList, WritesTheRecordsInReplyOrder) {
    const std::string text = R"([{"name":"b","id":2},{"name":"a","id":1}])";
    auto list = json::kinds::list_of(artist_vo_record().kind()).read(json::parse(text), json::Context(text));
    EXPECT_EQ(
        json::dump(records::value_of(list)),
        R"([{"id":"2","name":"b","avatar":null,"area":null,"introduction":null,"status":null,"createTime":null},)"
        R"({"id":"1","name":"a","avatar":null,"area":null,"introduction":null,"status":null,"createTime":null}])");
    // An empty vector writes as [] rather than null.
    EXPECT_EQ(json::dump(records::value_of(std::vector<RankVo>{})), "[]");
}

}  // namespace
