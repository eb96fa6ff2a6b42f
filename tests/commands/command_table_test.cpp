// The whole command table: every own name once, each with its run mode, whether it reads the
// shared database state, and its argument keys in reading order (required or not).

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"

using namespace quillora;
using commands::RunMode;

namespace {

struct RowCase {
    std::string_view name;
    RunMode mode;
    bool uses_state;
    std::vector<std::pair<std::string_view, bool>> keys;  // key, required
};

constexpr RunMode S = RunMode::Sync;
constexpr RunMode A = RunMode::Async;

const std::vector<RowCase>& table() {
    static const std::vector<RowCase> rows = {
        {"greet", S, false, {{"name", true}}},
        {"get_system_info", S, false, {}},
        {"get_all_config", S, true, {}},
        {"get_config", S, true, {{"key", true}}},
        {"set_config", S, true, {{"key", true}, {"value", true}}},
        {"delete_config", S, true, {{"key", true}}},
        {"send_email_code", A, true, {{"email", true}}},
        {"email_register", A, true, {{"email", true}, {"emailCode", true}, {"password", true}}},
        {"add_music_library", S, true, {{"path", true}, {"name", false}}},
        {"cache_cloud_track", A, true, {{"trackId", true}}},
        {"store_cloud_tracks", S, true, {{"input", true}}},
        {"list_music_libraries", S, true, {}},
        {"scan_music_library", S, true, {{"libraryId", true}}},
        {"list_local_tracks", S, true, {}},
        {"search_local_tracks", S, true, {{"keyword", true}}},
        {"list_hot_cloud_tracks", A, true, {{"limit", false}}},
        {"search_cloud_tracks", A, true, {{"keyword", true}}},
        {"prepare_cloud_track", A, true, {{"candidate", true}}},
        {"save_play_queue", S, true, {{"input", true}}},
        {"load_play_queue", S, true, {}},
        {"login_music_account", A, true, {{"input", true}}},
        {"logout_music_account", A, true, {}},
        {"get_music_account_state", S, true, {}},
        {"get_music_user_info", A, true, {}},
        {"toggle_track_favorite", S, true, {{"trackId", true}}},
        {"list_favorite_tracks", S, true, {}},
        {"toggle_music_favorite", A, true, {{"songId", true}}},
        {"list_music_favorites", A, true, {}},
        {"record_music_play_history", A, true, {{"input", true}}},
        {"list_music_play_histories", A, true, {}},
        {"list_music_playlists", A, true, {}},
        {"list_music_playlist_songs", A, true, {{"playlistId", true}}},
        {"list_downloaded_tracks", S, true, {}},
        {"list_new_cloud_tracks", A, true, {{"limit", false}}},
        {"list_ranks", A, true, {}},
        {"list_rank_songs", A, true, {{"rankId", true}}},
        {"list_artists", A, true, {{"area", false}}},
        {"list_public_playlists", A, true, {{"pageNum", false}, {"pageSize", false}}},
        {"list_by_category", A, true, {{"category", true}, {"pageNum", false}, {"pageSize", false}}},
        {"list_categories", A, true, {}},
        {"add_playlist", A, true, {{"name", true}, {"userId", false}}},
        {"update_playlist", A, true, {{"id", true}, {"name", true}, {"coverUrl", false}}},
        {"delete_playlist", A, true, {{"id", true}}},
        {"add_songs_to_playlist", A, true, {{"playlistId", true}, {"songIds", true}}},
        {"upload_playlist_cover", A, true, {{"filePath", true}}},
        {"import_playlist_by_text", A, true, {{"playlistName", true}, {"songListText", true}}},
        {"read_text_file", A, false, {{"path", true}}},
    };
    return rows;
}

}  // namespace

TEST(CommandTable, HoldsExactlyTheFortySevenOwnCommands) {
    const auto rows = commands::all_commands();
    std::set<std::string_view> names;
    for (const auto& row : rows) EXPECT_TRUE(names.insert(row.name).second) << "twice: " << row.name;
    std::set<std::string_view> expected;
    for (const auto& c : table()) expected.insert(c.name);
    EXPECT_EQ(table().size(), 47u);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(std::count_if(table().begin(), table().end(), [](const RowCase& c) { return c.mode == S; }), 18);
}

class CommandRows : public testing::TestWithParam<RowCase> {};

TEST_P(CommandRows, RunModeStateAndArgumentKeys) {
    const RowCase& c = GetParam();
    const auto rows = commands::all_commands();
    auto row = std::find_if(rows.begin(), rows.end(), [&](const commands::CommandRow& r) { return r.name == c.name; });
    ASSERT_NE(row, rows.end()) << c.name;
    EXPECT_EQ(row->mode, c.mode);
    EXPECT_EQ(row->uses_state, c.uses_state);
    std::vector<std::pair<std::string_view, bool>> keys;
    for (const auto& arg : row->args) keys.emplace_back(arg.key, arg.required);
    EXPECT_EQ(keys, c.keys);
}

INSTANTIATE_TEST_SUITE_P(All, CommandRows, testing::ValuesIn(table()),
                         [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });
