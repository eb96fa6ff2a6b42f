// One descriptor drives a record's every form: the reader, the writer, the page's interface and
// the stored columns. These tests hold the forms to each other.

#include <gtest/gtest.h>

#include <map>

#include "core/record_schema.hpp"

using namespace quillora;
namespace k = json::kinds;

namespace {

struct Inner {
    std::string label;
};

// A record that a table stores and the page both sends and receives: `savedAt` is the table's.
struct Entry {
    std::string track_id;
    std::optional<std::string> note;
    // -1 is only the default for a value built in code; the page form requires position.
    std::int64_t position = -1;
    // from_row keeps this default when the level column holds no number.
    double level = 0.5;
    bool pinned = false;
    // Filled only from the table; the page form never sets it.
    std::optional<std::string> saved_at;
};

struct Listing {
    std::vector<Inner> items;
    std::optional<Entry> entry;
    std::optional<std::string> tag;
};

// One overload per record type, chosen by the Tag argument; each schema is built once in a
// function static and returned by reference, so the address of its info stays the same.
const RecordSchema<Inner>& schema_of(records::Tag<Inner>) {
    static const RecordSchema<Inner> schema("Inner", {records::field("label", &Inner::label, k::text())});
    return schema;
}

const RecordSchema<Entry>& schema_of(records::Tag<Entry>) {
    // Keys are camelCase; "stamped" marks savedAt as written but neither read from the page nor
    // bound on writes, and "EntryInput" names that read form.
    static const RecordSchema<Entry> schema("Entry",
                                            {
                                                records::field("trackId", &Entry::track_id, k::text()),
                                                records::field("note", &Entry::note, k::optional_text()),
                                                records::field("position", &Entry::position, k::i64()),
                                                records::field("level", &Entry::level, k::f64()),
                                                records::field("pinned", &Entry::pinned, k::boolean()),
                                                records::stamped("savedAt", &Entry::saved_at, k::optional_text()),
                                            },
                                            "EntryInput");
    return schema;
}

const RecordSchema<Listing>& schema_of(records::Tag<Listing>) {
    // items is a list of Inner records, entry an optional nested Entry, and tag is left out of the
    // output when empty.
    static const RecordSchema<Listing> schema(
        "Listing", {records::field("items", &Listing::items, k::list_of(records::schema_for<Inner>().kind())),
                    records::field("entry", &Listing::entry, k::optional(records::schema_for<Entry>().kind())),
                    records::field_omitted_when_none("tag", &Listing::tag, k::optional_text())});
    return schema;
}

// An empty result means the parse went through.
std::string read_error(std::string_view text) {
    try {
        (void)records::schema_for<Entry>().parse(text);
    } catch (const json::Error& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(RecordSchema, ReadsThePageFormAndWritesTheStoredOne) {
    // savedAt in the input is ignored, the missing note stays empty and the integer 1 is accepted
    // for the double level.
    const Entry e = records::schema_for<Entry>().parse(
        R"({"trackId":"t","position":3,"level":1,"pinned":true,"savedAt":"ignored"})");
    EXPECT_EQ(e.track_id, "t");
    EXPECT_EQ(e.note, std::nullopt);
    EXPECT_EQ(e.saved_at, std::nullopt);  // the page cannot set the table's stamp
    Entry stored = e;
    stored.saved_at = "2024-01-01 10:00:00";
    // Every field is written, empty optionals as null, and the double 1 is written as 1.0.
    EXPECT_EQ(json::dump(records::value_of(stored)),
              R"({"trackId":"t","note":null,"position":3,"level":1.0,"pinned":true,"savedAt":"2024-01-01 10:00:00"})");
}

TEST(RecordSchema, ErrorsNameTheFormThePageSends) {
    // The array form has five places, one per read field (savedAt has none), so four elements are
    // too few; column 16 is the closing bracket.
    EXPECT_EQ(read_error(R"(["t",null,1,0.5])"),
              "invalid length 4, expected struct EntryInput with 5 elements at "
              "line 1 column 16");
    // level and pinned are missing too, but position is named because it is the first required
    // field in field order.
    EXPECT_EQ(read_error(R"({"trackId":"t"})"), "missing field `position` at line 1 column 15");
    EXPECT_EQ(read_error("7"), "invalid type: integer `7`, expected struct EntryInput at line 1 column 1");
}

TEST(RecordSchema, NestedRecordsListsAndOmittedKeysAreWrittenByTheirSchemas) {
    Listing l;
    l.items = {{"a"}, {"b"}};
    // An empty entry is written as null, while the empty tag is left out entirely.
    EXPECT_EQ(json::dump(records::value_of(l)), R"({"items":[{"label":"a"},{"label":"b"}],"entry":null})");
    l.tag = "x";
    l.entry = Entry{"t", "n", 0, 0.25, false, std::nullopt};
    EXPECT_EQ(json::dump(records::value_of(l)),
              R"({"items":[{"label":"a"},{"label":"b"}],"entry":{"trackId":"t","note":"n","position":0,)"
              R"("level":0.25,"pinned":false,"savedAt":null},"tag":"x"})");
}

TEST(RecordSchema, DescribesEachFieldForThePage) {
    // What each field's FieldInfo must show: interface type text, whether the page sends it,
    // whether it is required, and whether it is left out when empty.
    struct Expected {
        std::string_view type;
        bool read;
        bool required;
        bool omitted;
    };
    const std::map<std::string_view, Expected> entry = {
        {"trackId", {"string", true, true, false}},  {"note", {"string | null", true, false, false}},
        {"position", {"number", true, true, false}}, {"level", {"number", true, true, false}},
        {"pinned", {"boolean", true, true, false}},  {"savedAt", {"string | null", false, false, false}},
    };
    const json::RecordInfo& info = records::schema_for<Entry>().info();
    EXPECT_EQ(info.name, "Entry");
    // The read form carries its own name next to the record's name.
    EXPECT_EQ(info.read_name(), "EntryInput");
    ASSERT_EQ(info.fields.size(), entry.size());
    for (const json::FieldInfo& f : info.fields) {
        const Expected& want = entry.at(f.key);
        EXPECT_EQ(f.type.text, want.type) << f.key;
        EXPECT_EQ(f.read, want.read) << f.key;
        EXPECT_EQ(f.required, want.required) << f.key;
        EXPECT_EQ(f.omitted_when_none, want.omitted) << f.key;
    }
    const json::RecordInfo& listing = records::schema_for<Listing>().info();
    // A list is typed as its element's name plus [], and the element's record info is referred to
    // by address.
    EXPECT_EQ(listing.fields[0].type.text, "Inner[]");
    ASSERT_EQ(listing.fields[0].type.records.size(), 1u);
    EXPECT_EQ(listing.fields[0].type.records[0], &records::schema_for<Inner>().info());
    // An optional nested record is typed as its name joined with null.
    EXPECT_EQ(listing.fields[1].type.text, "Entry | null");
    EXPECT_TRUE(listing.fields[2].omitted_when_none);
    EXPECT_EQ(records::schema_for<Entry>().input_kind().type.text, "EntryInput");
}

TEST(RecordSchema, TypesOfPlainValues) {
    EXPECT_EQ(records::type_of<std::string>().text, "string");
    EXPECT_EQ(records::type_of<bool>().text, "boolean");
    EXPECT_EQ(records::type_of<std::int64_t>().text, "number");
    // An optional list gets "| null" after the brackets, while a list of optionals puts
    // parentheses around the union.
    EXPECT_EQ(records::type_of<std::optional<std::vector<std::string>>>().text, "string[] | null");
    EXPECT_EQ(records::type_of<std::vector<std::optional<std::string>>>().text, "(string | null)[]");
    EXPECT_EQ(records::type_of<std::vector<Inner>>().text, "Inner[]");
    // A choice of texts is typed as a union of quoted literals.
    EXPECT_EQ(k::text_among({"a", "b"}).type.text, "'a' | 'b'");
    // Wrapping an optional in another optional does not add a second null.
    EXPECT_EQ(k::optional(k::optional_text()).type.text, "string | null");
}

TEST(RecordSchema, ColumnsAreTheKeysInSnakeCase) {
    // Each capital letter becomes an underscore followed by its lower-case form: "lastScanAt"
    // gives "last_scan_at".
    EXPECT_EQ(records::column_of_key("lastScanAt"), "last_scan_at");
    EXPECT_EQ(records::column_of_key("id"), "id");
    // Columns follow field order and include the stamp, which is read back from rows.
    EXPECT_EQ(records::schema_for<Entry>().columns(),
              (std::vector<std::string>{"track_id", "note", "position", "level", "pinned", "saved_at"}));
    // The stamp is the table's: a write never binds it.
    EXPECT_EQ(records::schema_for<Entry>().bound_columns(),
              (std::vector<std::string>{"track_id", "note", "position", "level", "pinned"}));
    // Lists and nested records have no column.
    EXPECT_EQ(records::schema_for<Listing>().columns(), std::vector<std::string>{"tag"});
}

namespace {
// A row as a table would give it: texts, integers and numbers by column.
struct FakeRow final : records::ColumnReader {
    // One JSON cell per column; at() throws when a column index is past the end.
    std::vector<json::Ordered> cells;
    std::string text(int col) const override { return cells.at(col).get<std::string>(); }
    std::optional<std::string> optional_text(int col) const override {
        return cells.at(col).is_null() ? std::nullopt : std::optional(cells.at(col).get<std::string>());
    }
    std::int64_t integer(int col) const override { return cells.at(col).get<std::int64_t>(); }
    std::optional<std::int64_t> optional_integer(int col) const override {
        return cells.at(col).is_null() ? std::nullopt : std::optional(integer(col));
    }
    // A cell that is not a number yields the caller's fallback.
    double number_or(int col, double fallback) const override {
        return cells.at(col).is_number() ? cells.at(col).get<double>() : fallback;
    }
};
struct FakeParams final : records::ColumnWriter {
    std::vector<std::string> bound;
    // Texts are quoted so that a bound text can be told apart from a bound number.
    void text(int index, std::string_view value) override { put(index, "'" + std::string(value) + "'"); }
    void null(int index) override { put(index, "NULL"); }
    void integer(int index, std::int64_t value) override { put(index, std::to_string(value)); }
    // Numbers are formatted through JSON, so 0.25 is bound as "0.25".
    void number(int index, double value) override { put(index, json::Ordered(value).dump()); }
    // Parameter indexes count from 1; the vector grows to the index and slot index − 1 is set.
    // Binding index 2 into an empty vector gives two slots, and slot 0 stays "".
    void put(int index, std::string text) {
        bound.resize(std::max<std::size_t>(bound.size(), static_cast<std::size_t>(index)));
        bound[static_cast<std::size_t>(index - 1)] = std::move(text);
    }
};
}  // namespace

TEST(RecordSchema, RowsMapOntoMembersAndMembersOntoParameters) {
    FakeRow row;
    // Reading starts at column 1, so "skip" is never read; the rest is track_id, note, position,
    // level, pinned and saved_at.
    row.cells = {"skip", "t", nullptr, 4, "not a number", 1, "2024"};
    const Entry e = records::schema_for<Entry>().from_row(row, 1);
    EXPECT_EQ(e.track_id, "t");
    EXPECT_EQ(e.note, std::nullopt);
    EXPECT_EQ(e.position, 4);
    EXPECT_EQ(e.level, 0.5);  // what is no number keeps the record's default
    // The integer 1 in the pinned column reads as true.
    EXPECT_TRUE(e.pinned);
    EXPECT_EQ(e.saved_at, "2024");

    FakeParams params;
    // Binding starts at parameter 2, so the five bound columns fill parameters 2 to 6, parameter 1
    // stays empty, the stamp "x" is not bound and true is bound as 1.
    records::schema_for<Entry>().bind(Entry{"t", "n", 2, 0.25, true, "x"}, params, 2);
    EXPECT_EQ(params.bound, (std::vector<std::string>{"", "'t'", "'n'", "2", "0.25", "1"}));
}
