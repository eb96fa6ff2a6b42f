// The whole command table: every own name once, each with its run mode, whether it reads the
// shared database state, its argument keys in reading order (required or not) and the type of
// its answer as the page's contract gives it; and the table's check of its lines against the
// rows that the areas define.

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"

using namespace quillora;
using commands::RunMode;

namespace {

struct RowCase {
    std::string_view name;
    RunMode mode;
    bool uses_state;
    std::vector<std::pair<std::string_view, bool>> keys;  // key, required
    std::string_view answer;                              // the answer's type in the page's contract
};

constexpr RunMode S = RunMode::Sync;
constexpr RunMode A = RunMode::Async;
constexpr RunMode L = RunMode::Local;

const std::vector<RowCase>& table() {
    static const std::vector<RowCase> rows = {
        {"greet", S, false, {{"name", true}}, "string"},
        {"get_system_info", S, false, {}, "SystemInfo"},
        {"get_all_config", S, true, {}, "AppConfig[]"},
        {"get_config", S, true, {{"key", true}}, "string"},
        {"set_config", S, true, {{"key", true}, {"value", true}}, "null"},
        {"delete_config", S, true, {{"key", true}}, "null"},
        {"send_email_code", A, true, {{"email", true}}, "string"},
        {"email_register", A, true, {{"email", true}, {"emailCode", true}, {"password", true}}, "string"},
        {"add_music_library", S, true, {{"path", true}, {"name", false}}, "MusicLibrary"},
        {"cache_cloud_track", A, true, {{"trackId", true}}, "MusicTrack"},
        {"store_cloud_tracks", S, true, {{"input", true}}, "number"},
        {"list_music_libraries", S, true, {}, "MusicLibrary[]"},
        {"scan_music_library", S, true, {{"libraryId", true}}, "ScanMusicLibraryResult"},
        {"list_local_tracks", S, true, {}, "MusicTrack[]"},
        {"search_local_tracks", S, true, {{"keyword", true}}, "MusicTrack[]"},
        {"list_hot_cloud_tracks", A, true, {{"limit", false}}, "CloudSongCandidate[]"},
        {"search_cloud_tracks", A, true, {{"keyword", true}}, "CloudSongCandidate[]"},
        {"prepare_cloud_track", A, true, {{"candidate", true}}, "MusicTrack"},
        {"save_play_queue", S, true, {{"input", true}}, "null"},
        {"save_player_snapshot", S, true, {{"input", true}}, "null"},
        {"load_play_queue", S, true, {}, "LoadPlayQueueResult"},
        {"login_music_account", A, true, {{"input", true}}, "MusicAccountState"},
        {"logout_music_account", A, true, {}, "MusicAccountState"},
        {"get_music_account_state", S, true, {}, "MusicAccountState"},
        {"get_music_user_info", A, true, {}, "RuoYiUserInfo"},
        {"toggle_track_favorite", S, true, {{"trackId", true}}, "boolean"},
        {"list_favorite_tracks", S, true, {}, "MusicTrack[]"},
        {"toggle_music_favorite", A, true, {{"songId", true}}, "MusicToggleFavoriteResult"},
        {"list_music_favorites", A, true, {}, "MusicFavorite[]"},
        {"record_music_play_history", A, true, {{"input", true}}, "null"},
        {"list_music_play_histories", A, true, {}, "MusicPlayHistory[]"},
        {"list_music_playlists", A, true, {}, "MusicPlaylist[]"},
        {"list_music_playlist_songs", A, true, {{"playlistId", true}}, "MusicPlaylistSong[]"},
        {"list_downloaded_tracks", S, true, {}, "MusicTrack[]"},
        {"list_new_cloud_tracks", A, true, {{"limit", false}}, "CloudSongCandidate[]"},
        {"list_ranks", A, true, {}, "RankVo[]"},
        {"list_rank_songs", A, true, {{"rankId", true}}, "CloudSongCandidate[]"},
        {"list_artists", A, true, {{"area", false}}, "ArtistVo[]"},
        {"list_public_playlists", A, true, {{"pageNum", false}, {"pageSize", false}}, "PlaylistVo[]"},
        {"list_by_category", A, true, {{"category", true}, {"pageNum", false}, {"pageSize", false}}, "PlaylistVo[]"},
        {"list_categories", A, true, {}, "DictDataDto[]"},
        {"add_playlist", A, true, {{"name", true}, {"userId", false}}, "string"},
        {"update_playlist", A, true, {{"id", true}, {"name", true}, {"coverUrl", false}}, "null"},
        {"delete_playlist", A, true, {{"id", true}}, "null"},
        {"add_songs_to_playlist", A, true, {{"playlistId", true}, {"songIds", true}}, "null"},
        {"upload_playlist_cover", A, true, {{"filePath", true}}, "string"},
        {"import_playlist_by_text", A, true, {{"playlistName", true}, {"songListText", true}}, "string"},
        {"read_text_file", L, false, {{"path", true}}, "string"},
    };
    return rows;
}

}  // namespace

TEST(CommandTable, HoldsExactlyTheFortyEightOwnCommands) {
    const auto rows = commands::all_commands();
    std::set<std::string_view> names;
    for (const auto& row : rows) EXPECT_TRUE(names.insert(row.name).second) << "twice: " << row.name;
    std::set<std::string_view> expected;
    for (const auto& c : table()) expected.insert(c.name);
    EXPECT_EQ(table().size(), 48u);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(std::count_if(table().begin(), table().end(), [](const RowCase& c) { return c.mode == S; }), 19);
}

class CommandRows : public testing::TestWithParam<RowCase> {};

TEST_P(CommandRows, RunModeStateArgumentKeysAndAnswer) {
    const RowCase& c = GetParam();
    const auto rows = commands::all_commands();
    auto row = std::find_if(rows.begin(), rows.end(), [&](const commands::CommandRow& r) { return r.name == c.name; });
    ASSERT_NE(row, rows.end()) << c.name;
    EXPECT_EQ(row->mode, c.mode);
    EXPECT_EQ(row->uses_state, c.uses_state);
    std::vector<std::pair<std::string_view, bool>> keys;
    for (const auto& arg : row->args) {
        keys.emplace_back(arg.key, arg.required);
        EXPECT_NE(arg.type.text, "unknown") << arg.key;
    }
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(row->answer.text, c.answer);
}

INSTANTIATE_TEST_SUITE_P(All, CommandRows, testing::ValuesIn(table()),
                         [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// ---- the table's lines against the areas' rows ------------------------------------------------

namespace {

json::Ordered nothing(commands::CommandContext&) { return nullptr; }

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

struct TableCase {
    std::string_view label;
    std::vector<commands::TableLine> lines;
    std::vector<std::string> faults;
};

}  // namespace

class TableLines : public testing::TestWithParam<TableCase> {};

TEST_P(TableLines, EachDefinedRowIsListedExactlyOnce) {
    const TableCase& c = GetParam();
    EXPECT_EQ(commands::table_faults(c.lines), c.faults);
    if (c.faults.empty()) {
        std::vector<std::string_view> names;
        for (const auto& row : commands::rows_of(c.lines)) names.push_back(row.name);
        std::vector<std::string_view> listed;
        for (const auto& line : c.lines) listed.push_back(line.name);
        EXPECT_EQ(names, listed) << "the rows come in the table's order, not the areas'";
    } else {
        EXPECT_THROW((void)commands::rows_of(c.lines), std::logic_error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, TableLines,
    testing::Values(
        TableCase{"whole", {{"c", area_c}, {"b", area_ab}, {"a", area_ab}}, {}},
        TableCase{"unlisted", {{"a", area_ab}, {"c", area_c}}, {"b is defined, but not listed"}},
        TableCase{"twice", {{"a", area_ab}, {"b", area_ab}, {"a", area_ab}}, {"a is listed twice"}},
        TableCase{"wrong_area",
                  {{"a", area_ab}, {"b", area_c}, {"c", area_c}},
                  {"b is listed, but its area defines no such command"}},
        TableCase{"unknown",
                  {{"a", area_ab}, {"b", area_ab}, {"x", area_ab}},
                  {"x is listed, but its area defines no such command"}},
        TableCase{"defined_twice", {{"d", area_dd}}, {"d is defined twice"}},
        TableCase{"defined_by_two_areas", {{"a", area_ab}, {"b", area_ab}, {"c", area_ca}}, {"a is defined twice"}}),
    [](const testing::TestParamInfo<TableCase>& info) { return std::string(info.param.label); });

TEST(CommandTable, ListsEveryRowOfEveryAreaOnceInTheListingsOrder) {
    EXPECT_EQ(commands::table_faults(commands::command_table()), std::vector<std::string>{});
    const auto rows = commands::all_commands();
    ASSERT_EQ(rows.size(), commands::command_table().size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].name, commands::command_table()[i].name);
}
