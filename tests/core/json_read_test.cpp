/*
 * Tests json::parse, which builds a Node tree that keeps every object member in order, repeated
 * keys included, and keeps each number's kind. It also tests json::Record, which reads a Song
 * either from an object by key or from an array by position, with one kind per field. Failures
 * throw json::Error, whose text names the fault and adds its line and column when the value came
 * from parsed text. read_error returns that text, or an empty string when the parse succeeds.
 */
#include <gtest/gtest.h>

#include "core/json_read.hpp"
#include "core/text.hpp"

using namespace quillora;
using json::Node;

namespace {
// The record's field order (id, name, duration, liked) is also the order of positions in the array
// form; only name is required.
struct Song {
    std::optional<std::string> id;
    std::string name;
    std::optional<std::int64_t> duration;
    std::optional<bool> liked;
};

const json::Record<Song>& song_record() {
    // Built once as a function static, so every test shares one record and its field order.
    static const json::Record<Song> record("Song",
                                           {
                                               json::field("id", &Song::id, json::kinds::id_text()),
                                               json::field("name", &Song::name, json::kinds::text()),
                                               json::field("duration", &Song::duration, json::kinds::optional_i64()),
                                               json::field("liked", &Song::liked, json::kinds::optional_bool()),
                                           });
    return record;
}

// An empty result means the parse went through, so a case that expects an error then fails with a
// visible difference.
std::string read_error(std::string_view text) {
    try {
        (void)song_record().parse(text);
    } catch (const json::Error& e) {
        return e.what();
    }
    return "";
}
}  // namespace

TEST(JsonParse, KeepsDuplicateKeysInOrder) {
    Node n = json::parse(R"({"a":1,"a":2,"b":[true,null]})");
    // Both "a" members are kept, in text order, next to "b".
    ASSERT_EQ(n.members.size(), 3u);
    EXPECT_EQ(n.members[1].second.integer, 2);
    EXPECT_EQ(n.members[0].second.integer, 1);
    // Reading a repeated key by name is refused; other keys read as usual.
    try {
        (void)n.find("a");
        ADD_FAILURE() << "a repeated key was read";
    } catch (const json::Error& e) {
        EXPECT_STREQ(e.what(), "duplicate field `a`");
    }
    EXPECT_EQ(n.find("b")->compact(), "[true,null]");
}

TEST(JsonParse, NumbersKeepTheirKind) {
    // 18446744073709551615 does not fit in int64, so it is kept as Unsigned; 12.0 keeps its ".0"
    // in number_to_text, so floats stay apart from integers.
    Node n = json::parse("[1, -2, 18446744073709551615, 2.5, 12.0]");
    EXPECT_EQ(n.items[0].kind, Node::Kind::Integer);
    EXPECT_EQ(n.items[2].kind, Node::Kind::Unsigned);
    EXPECT_EQ(json::number_to_text(n.items[2]), "18446744073709551615");
    EXPECT_EQ(json::number_to_text(n.items[3]), "2.5");
    EXPECT_EQ(json::number_to_text(n.items[4]), "12.0");
}

TEST(JsonParse, RejectsTrailingTextAndNonJson) {
    // A complete value followed by more text is refused, and so is empty input; whitespace around
    // a value is allowed.
    EXPECT_THROW((void)json::parse("{} x"), json::Error);
    EXPECT_THROW((void)json::parse("<html>"), json::Error);
    EXPECT_THROW((void)json::parse(""), json::Error);
    EXPECT_NO_THROW((void)json::parse("  \n{\"a\": 1}\n "));
}

TEST(JsonParse, NestingHasALimit) {
    // Builds depth openers, then inner, then depth closers; for '{' each level is {"a": so depth 2
    // gives {"a":{"a":1}}.
    auto nested = [](std::size_t depth, char open, char close, const std::string& inner) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += open == '{' ? std::string("{\"a\":") : std::string(1, open);
        text += inner;
        text += std::string(depth, close);
        return text;
    };
    // Exactly kMaxDepth levels is accepted, for arrays and for objects alike.
    EXPECT_NO_THROW((void)json::parse(nested(json::kMaxDepth, '[', ']', "1")));
    EXPECT_NO_THROW((void)json::parse(nested(json::kMaxDepth, '{', '}', "1")));
    // Deeper trees are refused while they are read, before anything recurses over them.
    for (const std::string& text : {nested(json::kMaxDepth + 1, '[', ']', "1"), nested(500'000, '[', ']', ""),
                                    std::string(500'000, '['), nested(300'000, '{', '}', "1")}) {
        try {
            (void)json::parse(text);
            ADD_FAILURE() << "accepted " << text.size() << " bytes";
        } catch (const json::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("recursion limit exceeded at line 1 column ", 0), 0u) << e.what();
        }
    }
}

TEST(JsonParse, ErrorsThatQuoteInvalidBytesAreValidUtf8) {
    // Each text holds bytes that are not valid UTF-8; the error may quote them, but its own text
    // must be valid UTF-8.
    for (const std::string& text : {std::string("\"ab\xff\""), std::string("[\xc3"), std::string("\"\xed\xa0\x80\""),
                                    std::string("{\"\xf0\x9f\"")}) {
        try {
            (void)json::parse(text);
            ADD_FAILURE() << "accepted";
        } catch (const json::Error& e) {
            EXPECT_TRUE(text::is_valid_utf8(e.what())) << e.what();
        }
    }
}

TEST(JsonRecord, ReadsObjectsByKeyAndArraysByPosition) {
    // The number 42 is read into the text id "42", the unknown key "extra" is skipped whatever its
    // shape, and a null duration leaves the optional empty.
    Song a = song_record().parse(R"({"name":"晴天","id":42,"extra":{"x":[1]},"duration":null})");
    EXPECT_EQ(a.id, "42");
    EXPECT_EQ(a.name, "晴天");
    EXPECT_FALSE(a.duration);
    // In the array form, "7", "b", 180 and true go to id, name, duration and liked in that order.
    Song b = song_record().parse(R"(["7", "b", 180, true])");
    EXPECT_EQ(b.id, "7");
    EXPECT_EQ(b.duration, 180);
    EXPECT_EQ(b.liked, true);
}

struct RecordErrorCase {
    std::string text;
    std::string error;
};
class JsonRecordErrors : public testing::TestWithParam<RecordErrorCase> {};
// The column is that of the last character of the value at fault, or of the closing brace when a
// field is missing: in {"name":"a","liked":1} the 1 is character 21.
TEST_P(JsonRecordErrors, MessageNamesTheFaultAndItsPlace) { EXPECT_EQ(read_error(GetParam().text), GetParam().error); }
// A short array names the expected count (4, from the four fields), while a long one only says
// that fewer elements are expected.
INSTANTIATE_TEST_SUITE_P(
    All, JsonRecordErrors,
    testing::Values(
        RecordErrorCase{R"({"id":1})", "missing field `name` at line 1 column 8"},
        RecordErrorCase{R"({"name":"a","name":"b"})", "duplicate field `name` at line 1 column 22"},
        RecordErrorCase{R"({"name":"a","liked":1})",
                        "invalid type: integer `1`, expected a boolean at line 1 column 21"},
        RecordErrorCase{R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
        RecordErrorCase{R"({"name":"a","duration":2.5})",
                        "invalid type: floating point `2.5`, expected i64 at line 1 column 26"},
        RecordErrorCase{R"({"name":"a","id":true})", "expected string/number/null, got true at line 1 column 21"},
        RecordErrorCase{R"({"name":"a",
"id":[1,2]})",
                        "expected string/number/null, got [1,2] at line 2 column 10"},
        RecordErrorCase{R"(["1","a"])", "invalid length 2, expected struct Song with 4 elements at line 1 column 9"},
        RecordErrorCase{R"(["1","a",1,true,5])",
                        "invalid length 5, expected fewer elements in array at line 1 column 18"},
        RecordErrorCase{R"("song")", "invalid type: string \"song\", expected struct Song at line 1 column 6"}));

TEST(JsonRecord, ValuesFromCodeHaveNoPosition) {
    // A Node made from an nlohmann value has no source position, so the message ends without an
    // "at line" part.
    Node value = Node::from_json(nlohmann::json{{"name", 5}});
    try {
        (void)song_record().read(value, json::Context());
        FAIL();
    } catch (const json::Error& e) {
        EXPECT_STREQ(e.what(), "invalid type: integer `5`, expected a string");
    }
}

TEST(JsonKinds, I32RangeAndUnsigned) {
    // i32 takes integers in range only: 3000000000 is over the int32 maximum, and the quoted "200"
    // and 200.0 are not converted.
    auto k = json::kinds::i32();
    json::Context ctx;
    EXPECT_EQ(k.read(json::parse("200"), ctx), 200);
    EXPECT_THROW(k.read(json::parse("3000000000"), ctx), json::Error);
    EXPECT_THROW(k.read(json::parse("\"200\""), ctx), json::Error);
    EXPECT_THROW(k.read(json::parse("200.0"), ctx), json::Error);
    // i64 refuses an unsigned value above its range instead of wrapping it.
    EXPECT_THROW(json::kinds::i64().read(json::parse("18446744073709551615"), ctx), json::Error);
}

// The byte 0xFF is written as U+FFFD (EF BF BD), so dumping never fails on bad text.
TEST(JsonWrite, InvalidUtf8IsReplacedNotThrown) { EXPECT_EQ(json::dump(json::Ordered("a\xFF")), "\"a\xEF\xBF\xBD\""); }

TEST(JsonKinds, RequiredIdRefusesNullAndNonNumbers) {
    // Numbers become their decimal text and strings are kept exactly, spaces included;
    // when_missing is empty, so this kind gives nothing for an absent key.
    auto k = json::kinds::required_id_text();
    json::Context ctx;
    EXPECT_EQ(k.read(json::parse("15"), ctx), "15");
    EXPECT_EQ(k.read(json::parse("\" 15 \""), ctx), " 15 ");
    EXPECT_FALSE(k.when_missing);
    for (const char* bad : {"null", "true", "[1]", "{}"}) {
        try {
            (void)k.read(json::parse(bad), ctx);
            ADD_FAILURE() << bad;
        } catch (const json::Error& e) {
            // The message ends with the compact form of the refused value.
            EXPECT_EQ(e.what(), std::string("expected string or number, got ") + bad);
        }
    }
}

TEST(JsonRecord, AWholeTextNumberStillHasItsPlace) {
    try {
        (void)song_record().parse("7");
        FAIL();
    } catch (const json::Error& e) {
        EXPECT_STREQ(e.what(), "invalid type: integer `7`, expected struct Song at line 1 column 1");
    }
}
