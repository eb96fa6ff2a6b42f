#include "database/track_list_text.hpp"

#include <algorithm>
#include <type_traits>

#include "database/track_fields.hpp"
#include "database/track_table.hpp"

namespace quillora::db {

using namespace track_fields;

static_assert(std::tuple_size_v<decltype(TrackListText::Row::cells)> == kFieldCount);

namespace {

// SQLite's NOCASE collation: bytes compared with the ASCII capitals folded to small letters (a
// NUL ends the comparison as it does there), then the shorter text first.
unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

int compare_nocase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x == 0 || fold(x) != fold(y)) {
            if (x == 0 && y == 0) break;
            return static_cast<int>(fold(x)) - static_cast<int>(fold(y));
        }
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The first 16 bytes of a title as compare_nocase sees them (folded, nothing from a NUL on), as
// two numbers: titles whose keys differ compare as their keys do, and only equal keys need the
// whole titles.
void fold_key(std::string_view title, std::uint64_t (&key)[2]) {
    key[0] = key[1] = 0;
    for (std::size_t i = 0; i < 16 && i < title.size(); ++i) {
        const auto c = static_cast<unsigned char>(title[i]);
        if (c == 0) break;
        key[i / 8] |= static_cast<std::uint64_t>(fold(c)) << (8 * (7 - i % 8));
    }
}

constexpr std::string_view kLocalRows = "WHERE source = 'local'";
constexpr std::string_view kMatchingLocalRows =
    "WHERE source = 'local' AND (title LIKE ?1 OR artist_name LIKE ?1 OR album LIKE ?1 OR local_path LIKE ?1)";

// One column of a row into the list, read as read_field reads it into a record.
template <class M>
void read_cell(const Statement& row, int col, const Field<M>& f, TrackListText& list, TrackListText::Row& r) {
    TrackListText::Cell& cell = r.cells[static_cast<std::size_t>(col)];
    const auto keep = [&](std::string_view value) {
        cell.offset = list.raw.size();
        cell.size = static_cast<std::uint32_t>(value.size());
        cell.null = false;
        list.raw += value;
    };
    if constexpr (std::is_same_v<M, Text>) {
        const std::string_view value = row.text_view(col);
        keep(value);
        if (f.member == &MusicTrack::source) r.local = value == "local";
        else if (f.member == &MusicTrack::title) fold_key(value, r.title_key);
    } else if constexpr (std::is_same_v<M, OptText>) {
        const ColumnType type = row.type(col);
        if (type == ColumnType::Null) return;
        if (!f.lenient) keep(row.text_view(col));
        else if (type == ColumnType::Integer) keep(std::to_string(row.integer(col)));
        else if (type == ColumnType::Text) keep(row.text_view(col));
        else keep({});  // what cannot be an id
    } else if constexpr (std::is_same_v<M, OptInt>) {
        if (const auto value = row.optional_integer(col)) keep(std::to_string(*value));
    } else {
        const bool value = row.integer(col) != 0;
        cell.null = false;
        cell.size = value ? 1 : 0;
        if (f.member == &MusicTrack::is_available) r.available = value;
    }
}

}  // namespace

TrackListText local_tracks_text(DbState& state, std::optional<std::string_view> like_pattern) {
    TrackListText list;
    state.with([&](Connection& conn) {
        Statement stmt(conn, "SELECT " + track_columns() + " FROM music_tracks " +
                                 std::string(like_pattern ? kMatchingLocalRows : kLocalRows));
        if (like_pattern) stmt.bind(1, *like_pattern);
        // Reserved memory that is never written costs nothing; growing tens of megabytes step by
        // step copies them several times.
        const std::size_t bound = track_row_count(conn);
        list.rows.reserve(bound);
        list.raw.reserve(bound * 320);
        while (stmt.step()) {
            TrackListText::Row& r = list.rows.emplace_back();
            for_each_field([&](const auto& f, std::size_t i) { read_cell(stmt, static_cast<int>(i), f, list, r); });
        }
    });
    // The order of "ORDER BY title COLLATE NOCASE ASC", rows of equal titles in the order the query
    // yielded them. At tens of thousands of rows SQLite's sorter costs more than the query itself,
    // since it copies every whole row in and out again; here only the titles are compared, and
    // after the lock has been released.
    constexpr std::size_t title = column_index("title");
    std::stable_sort(list.rows.begin(), list.rows.end(), [&](const TrackListText::Row& a, const TrackListText::Row& b) {
        if (a.title_key[0] != b.title_key[0]) return a.title_key[0] < b.title_key[0];
        if (a.title_key[1] != b.title_key[1]) return a.title_key[1] < b.title_key[1];
        return compare_nocase(list.value(a.cells[title]), list.value(b.cells[title])) < 0;
    });
    return list;
}

std::optional<std::string_view> TrackListText::path(const Row& row) const {
    constexpr std::size_t column = column_index("local_path");
    if (row.cells[column].null) return std::nullopt;
    return value(row.cells[column]);
}

}  // namespace quillora::db
