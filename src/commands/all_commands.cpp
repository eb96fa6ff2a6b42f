// The command table: the rows of every area, in the order of the areas below and, within an area,
// the order its file adds them. That order is the listing's (Dispatcher::names, the page's
// generated tables). A row holds all there is to a command - name, run mode, arguments, body,
// answer - so a new command is one row in its area's file; a name that two rows bear stops the
// table from being built.

#include <map>
#include <stdexcept>

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"

namespace quillora::commands {

namespace {

constexpr CommandArea kAreas[] = {
    add_system_commands,     add_config_commands,  add_library_commands,     add_account_commands,
    add_collection_commands, add_catalog_commands, add_online_song_commands,
};

}  // namespace

std::span<const CommandArea> command_areas() { return kAreas; }

std::vector<CommandRow> rows_of(std::span<const CommandArea> areas) {
    std::vector<CommandRow> out;
    for (const CommandArea area : areas) area(out);
    // Within one area or across two: either way the later row would never be reached.
    std::map<std::string_view, int> names;
    std::string faults;
    for (const CommandRow& row : out)
        if (++names[row.name] == 2) faults += " " + std::string(row.name) + " is defined twice;";
    if (!faults.empty()) throw std::logic_error("the command table is wrong:" + faults);
    return out;
}

std::vector<CommandRow> all_commands() { return rows_of(kAreas); }

}  // namespace quillora::commands
