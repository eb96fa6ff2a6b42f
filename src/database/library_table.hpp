#pragma once
// The music folder table music_libraries: the folders the user added, stamped by each scan.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record_schema.hpp"
#include "database/db_state.hpp"

namespace quillora::db {

struct MusicLibrary {
    std::string id;    ///< "library:" followed by the path
    std::string path;  ///< the folder's canonical path
    std::optional<std::string> name;
    std::optional<std::string> last_scan_at;
    std::int64_t track_count = 0;
    std::string created_at;
    std::string updated_at;

    bool operator==(const MusicLibrary&) const = default;
};

/// The record's keys, its columns (the keys in snake case) and its interface in the page.
[[nodiscard]] const RecordSchema<MusicLibrary>& schema_of(records::Tag<MusicLibrary>);

/// Inserts the folder, or gives the stored folder with this path the new name. Throws AppError.
void upsert_library(DbState& state, std::string_view id, std::string_view path, const std::optional<std::string>& name);
[[nodiscard]] std::optional<MusicLibrary> find_library_by_path(DbState& state, std::string_view path);
[[nodiscard]] std::optional<MusicLibrary> find_library_by_id(DbState& state, std::string_view id);
/// All folders, the most recently changed first.
[[nodiscard]] std::vector<MusicLibrary> list_libraries(DbState& state);
/// Stamps a completed scan: the count, and the scan time as last_scan_at and updated_at.
void mark_library_scanned(DbState& state, std::string_view id, std::int64_t track_count);

}  // namespace quillora::db
