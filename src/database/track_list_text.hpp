#pragma once
// The local tracks read for their JSON answer, for lists of tens of thousands of tracks: each
// row's values are copied into one buffer instead of records of their own (no allocation per
// track, little memory to touch), sorted by title after the lock is released, and written as
// answer text once, in list order, after the availability check has had its say.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/db_state.hpp"

namespace quillora::db {

struct TrackListText {
    /// One column's value: raw[offset, offset + size), or null. Numbers are kept as their decimal
    /// text, and a flag as size 0 or 1.
    struct Cell {
        std::size_t offset = 0;
        std::uint32_t size = 0;
        bool null = true;
    };
    struct Row {
        std::array<Cell, 18> cells;           ///< in the order of the table's columns
        std::uint64_t title_key[2] = {0, 0};  ///< the title's first bytes folded, for sorting
        bool local = false;
        bool available = false;  ///< what the answer says; the check may change it
    };
    std::vector<Row> rows;  ///< in list order
    std::string raw;

    [[nodiscard]] std::string_view value(const Cell& cell) const {
        return std::string_view(raw).substr(cell.offset, cell.size);
    }
    [[nodiscard]] std::string_view id(const Row& row) const { return value(row.cells[0]); }
    [[nodiscard]] std::optional<std::string_view> path(const Row& row) const;
};

/// The local tracks ("WHERE source = 'local'"), or those of them whose title, artist, album or
/// path is LIKE the pattern, in the order of "ORDER BY title COLLATE NOCASE ASC" with rows of
/// equal titles in the table's order. Holds the lock for the one query, the reading of every row
/// included. A row that map_track_row would refuse fails the whole list alike. Throws AppError.
[[nodiscard]] TrackListText local_tracks_text(DbState& state, std::optional<std::string_view> like_pattern = {});

}  // namespace quillora::db
