// The command table's assembly from its areas: the listing's order, and a name that two rows bear
// stopping it. Each row's run mode, argument keys and answer are held by the page's generated
// tables, which the ctest ui_tables_current compares with the rows.

#include <algorithm>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"

using namespace quillora;
using commands::RunMode;

namespace {

constexpr RunMode S = RunMode::Sync;
constexpr RunMode A = RunMode::Async;

// A handler that answers null. The cases here check only names and order and never run it.
json::Ordered nothing(commands::CommandContext&) { return nullptr; }

// area_ab and area_ca both define "a" across two areas, and area_dd repeats "d" within one area,
// so both paths to a duplicate are exercised.
void area_ab(std::vector<commands::CommandRow>& rows) {
    rows.push_back(commands::command("a", S, false, nothing));
    rows.push_back(commands::command("b", S, false, nothing));
}
void area_c(std::vector<commands::CommandRow>& rows) { rows.push_back(commands::command("c", A, false, nothing)); }
void area_ca(std::vector<commands::CommandRow>& rows) {
    rows.push_back(commands::command("c", A, false, nothing));
    rows.push_back(commands::command("a", A, false, nothing));
}
void area_dd(std::vector<commands::CommandRow>& rows) {
    rows.push_back(commands::command("d", S, false, nothing));
    rows.push_back(commands::command("d", S, false, nothing));
}

// The areas are listed in the order they are assembled. With an empty fault, names is the expected
// listing; otherwise fault is a fragment the logic_error's text must contain.
struct AreasCase {
    std::string_view label;
    std::vector<commands::CommandArea> areas;
    std::vector<std::string_view> names;  // the rows in order; empty: refused
    std::string_view fault;
};

}  // namespace

class TableAreas : public testing::TestWithParam<AreasCase> {};

TEST_P(TableAreas, RowsComeAreaByAreaAndEachNameOnce) {
    const AreasCase& c = GetParam();
    // When no fault is expected, rows must come area by area in the order given: {area_c, area_ab}
    // gives c, a, b.
    if (c.fault.empty()) {
        std::vector<std::string_view> names;
        for (const auto& row : commands::rows_of(c.areas)) names.push_back(row.name);
        EXPECT_EQ(names, c.names);
        return;
    }
    // A refusal must arrive as std::logic_error. Any other exception type escapes and fails the
    // test, and an accepted table is reported through ADD_FAILURE.
    try {
        (void)commands::rows_of(c.areas);
        ADD_FAILURE() << "accepted";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find(c.fault), std::string::npos) << e.what();
    }
}

// The last argument names each case after its label in the test output.
INSTANTIATE_TEST_SUITE_P(All, TableAreas,
                         testing::Values(AreasCase{"in_area_order", {area_c, area_ab}, {"c", "a", "b"}, ""},
                                         AreasCase{"defined_twice", {area_dd}, {}, "d is defined twice"},
                                         AreasCase{
                                             "defined_by_two_areas", {area_ab, area_ca}, {}, "a is defined twice"}),
                         [](const testing::TestParamInfo<AreasCase>& info) { return std::string(info.param.label); });

// all_commands must equal rows_of(command_areas()) name for name and position for position.
// Exactly greet, get_system_info and read_text_file must have uses_state false.
TEST(CommandTable, IsTheProgramsAreasAndOnlyThreeCommandsGoWithoutTheDatabase) {
    const auto rows = commands::all_commands();
    std::vector<std::string_view> names;
    for (const auto& row : commands::rows_of(commands::command_areas())) names.push_back(row.name);
    ASSERT_EQ(rows.size(), names.size());
    std::set<std::string_view> stateless;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, names[i]);
        if (!rows[i].uses_state) stateless.insert(rows[i].name);
    }
    EXPECT_EQ(stateless, (std::set<std::string_view>{"greet", "get_system_info", "read_text_file"}));
}
