#pragma once
// The command areas and the one table that lists their commands. Each area's file defines its
// rows; all_commands.cpp names every command once, with the area that defines it.

#include <span>
#include <string>
#include <string_view>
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

/// An area: adds the rows its file defines.
using CommandArea = void (*)(std::vector<CommandRow>&);

/// One line of a command table: a command's name and the area that defines its row.
struct TableLine {
    std::string_view name;
    CommandArea area;
};

/// The program's command table, in the order of the listing.
[[nodiscard]] std::span<const TableLine> command_table();

/// What keeps `table` from listing each row of its areas exactly once: a name listed twice, a
/// name its area does not define, a row defined (by an area of the table) that no line lists,
/// a name an area defines twice. Empty when there is nothing.
[[nodiscard]] std::vector<std::string> table_faults(std::span<const TableLine> table);

/// The rows of `table`, in its order. Throws std::logic_error naming the faults, if any.
[[nodiscard]] std::vector<CommandRow> rows_of(std::span<const TableLine> table);

}  // namespace quillora::commands
