#pragma once
// One function per command area adds that area's rows to the table.

#include <vector>

#include "commands/dispatcher.hpp"

namespace quillora::commands {

void add_system_commands(std::vector<CommandRow>& rows);
void add_config_commands(std::vector<CommandRow>& rows);
void add_library_commands(std::vector<CommandRow>& rows);
void add_account_commands(std::vector<CommandRow>& rows);
void add_collection_commands(std::vector<CommandRow>& rows);
void add_catalog_commands(std::vector<CommandRow>& rows);
void add_online_song_commands(std::vector<CommandRow>& rows);

}  // namespace quillora::commands
