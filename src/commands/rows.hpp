#pragma once
// The command areas: each area's file defines its rows whole; all_commands.cpp puts the areas in
// the listing's order.

#include <span>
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

/// An area: adds the rows its file defines, in the order the listing gives them.
using CommandArea = void (*)(std::vector<CommandRow>&);

/// The program's areas, in the order of the listing.
[[nodiscard]] std::span<const CommandArea> command_areas();

/// The rows of `areas`, area by area. Throws std::logic_error naming each name two rows bear.
[[nodiscard]] std::vector<CommandRow> rows_of(std::span<const CommandArea> areas);

}  // namespace quillora::commands
