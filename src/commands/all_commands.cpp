// The command table: every command of the program by name, one line each, in the order that
// the listing (Dispatcher::names, the page's generated tables) gives them. Each row itself -
// run mode, arguments, body - is defined in its area's file; a command that an area defines
// and this table does not list, or one listed twice, stops the table from being built.

#include <algorithm>
#include <map>
#include <stdexcept>

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"

namespace quillora::commands {

namespace {

constexpr TableLine kCommandTable[] = {
    {"greet", add_system_commands},
    {"get_system_info", add_system_commands},
    {"read_text_file", add_system_commands},

    {"get_all_config", add_config_commands},
    {"get_config", add_config_commands},
    {"set_config", add_config_commands},
    {"delete_config", add_config_commands},

    {"add_music_library", add_library_commands},
    {"list_music_libraries", add_library_commands},
    {"scan_music_library", add_library_commands},
    {"list_local_tracks", add_library_commands},
    {"search_local_tracks", add_library_commands},
    {"save_play_queue", add_library_commands},
    {"save_player_snapshot", add_library_commands},
    {"load_play_queue", add_library_commands},
    {"toggle_track_favorite", add_library_commands},
    {"list_favorite_tracks", add_library_commands},
    {"list_downloaded_tracks", add_library_commands},

    {"send_email_code", add_account_commands},
    {"email_register", add_account_commands},
    {"login_music_account", add_account_commands},
    {"logout_music_account", add_account_commands},
    {"get_music_account_state", add_account_commands},
    {"get_music_user_info", add_account_commands},

    {"toggle_music_favorite", add_collection_commands},
    {"list_music_favorites", add_collection_commands},
    {"record_music_play_history", add_collection_commands},
    {"list_music_play_histories", add_collection_commands},
    {"list_music_playlists", add_collection_commands},
    {"list_music_playlist_songs", add_collection_commands},
    {"add_playlist", add_collection_commands},
    {"update_playlist", add_collection_commands},
    {"delete_playlist", add_collection_commands},
    {"add_songs_to_playlist", add_collection_commands},
    {"upload_playlist_cover", add_collection_commands},
    {"import_playlist_by_text", add_collection_commands},

    {"list_new_cloud_tracks", add_catalog_commands},
    {"list_ranks", add_catalog_commands},
    {"list_rank_songs", add_catalog_commands},
    {"list_artists", add_catalog_commands},
    {"list_public_playlists", add_catalog_commands},
    {"list_by_category", add_catalog_commands},
    {"list_categories", add_catalog_commands},

    {"cache_cloud_track", add_online_song_commands},
    {"list_hot_cloud_tracks", add_online_song_commands},
    {"search_cloud_tracks", add_online_song_commands},
    {"prepare_cloud_track", add_online_song_commands},
    {"store_cloud_tracks", add_online_song_commands},
};

// The rows of each area that the table names, each area asked once, in first use.
struct AreaRows {
    std::vector<std::pair<CommandArea, std::vector<CommandRow>>> areas;

    explicit AreaRows(std::span<const TableLine> table) {
        for (const TableLine& line : table) {
            if (std::any_of(areas.begin(), areas.end(), [&](const auto& a) { return a.first == line.area; })) continue;
            std::vector<CommandRow> rows;
            line.area(rows);
            areas.emplace_back(line.area, std::move(rows));
        }
    }

    [[nodiscard]] std::vector<CommandRow>& of(CommandArea area) {
        return std::find_if(areas.begin(), areas.end(), [&](const auto& a) { return a.first == area; })->second;
    }
};

CommandRow* find_row(std::vector<CommandRow>& rows, std::string_view name) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const CommandRow& r) { return r.name == name; });
    return it == rows.end() ? nullptr : &*it;
}

std::vector<std::string> faults_of(std::span<const TableLine> table, AreaRows& defined) {
    std::vector<std::string> faults;
    std::map<std::string_view, int> listed;
    for (const TableLine& line : table)
        if (++listed[line.name] == 2) faults.push_back(std::string(line.name) + " is listed twice");
    for (const TableLine& line : table)
        if (!find_row(defined.of(line.area), line.name))
            faults.push_back(std::string(line.name) + " is listed, but its area defines no such command");
    // Within one area or across two: either way one of the rows would never be reached.
    std::map<std::string_view, int> names;
    for (const auto& [area, rows] : defined.areas) {
        for (const CommandRow& row : rows) {
            if (++names[row.name] == 2) faults.push_back(std::string(row.name) + " is defined twice");
            if (!listed.count(row.name)) faults.push_back(std::string(row.name) + " is defined, but not listed");
        }
    }
    return faults;
}

}  // namespace

std::span<const TableLine> command_table() { return kCommandTable; }

std::vector<std::string> table_faults(std::span<const TableLine> table) {
    AreaRows defined(table);
    return faults_of(table, defined);
}

std::vector<CommandRow> rows_of(std::span<const TableLine> table) {
    AreaRows defined(table);
    const std::vector<std::string> faults = faults_of(table, defined);
    if (!faults.empty()) {
        std::string text = "the command table is wrong:";
        for (const std::string& fault : faults) text += " " + fault + ";";
        throw std::logic_error(text);
    }
    std::vector<CommandRow> out;
    out.reserve(table.size());
    for (const TableLine& line : table) out.push_back(std::move(*find_row(defined.of(line.area), line.name)));
    return out;
}

std::vector<CommandRow> all_commands() { return rows_of(kCommandTable); }

}  // namespace quillora::commands
