#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"

namespace quillora::commands {

std::vector<CommandRow> all_commands() {
    std::vector<CommandRow> rows;
    add_system_commands(rows);
    add_config_commands(rows);
    add_library_commands(rows);
    add_account_commands(rows);
    add_collection_commands(rows);
    add_catalog_commands(rows);
    add_online_song_commands(rows);
    return rows;
}

}  // namespace quillora::commands
