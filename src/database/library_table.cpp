/*
 * Stores and reads the user's music folders in music_libraries, taking the column list and the row
 * mapping from one schema. Each public routine takes the database lock once through DbState::with,
 * prepares one statement, and either runs it or maps its rows with read_row. The two lookups share
 * find_one and differ only in the column they filter on. SQLite writes the time stamps itself as
 * local time, so callers never pass them.
 */
#include "database/library_table.hpp"

#include "database/record_rows.hpp"

namespace quillora::db {

// Built once on the first call. The field order here fixes the column order of select_libraries,
// and read_row maps the columns back to fields by position, starting at column 0.
const RecordSchema<MusicLibrary>& schema_of(records::Tag<MusicLibrary>) {
    namespace k = json::kinds;
    static const RecordSchema<MusicLibrary> schema(
        "MusicLibrary", {
                            records::field("id", &MusicLibrary::id, k::text()),
                            records::field("path", &MusicLibrary::path, k::text()),
                            records::field("name", &MusicLibrary::name, k::optional_text()),
                            records::stamped("lastScanAt", &MusicLibrary::last_scan_at, k::optional_text()),
                            records::stamped("trackCount", &MusicLibrary::track_count, k::i64()),
                            records::stamped("createdAt", &MusicLibrary::created_at, k::text()),
                            records::stamped("updatedAt", &MusicLibrary::updated_at, k::text()),
                        });
    return schema;
}

namespace {

const RecordSchema<MusicLibrary>& schema() { return schema_of(records::Tag<MusicLibrary>()); }

std::string select_libraries() { return "SELECT " + column_list(schema()) + " FROM music_libraries "; }

// column is pasted into the SQL text, so it must be one of the fixed column names the two callers
// below pass; only value goes in as a parameter. path is UNIQUE and id the primary key, so at most
// one row matches, and no match gives none.
std::optional<MusicLibrary> find_one(DbState& state, std::string_view column, std::string_view value) {
    return state.with([&](Connection& conn) -> std::optional<MusicLibrary> {
        Statement stmt(conn, select_libraries() + "WHERE " + std::string(column) + " = ?1");
        stmt.bind(1, value);
        if (!stmt.step()) return std::nullopt;
        return read_row(schema(), stmt);
    });
}

}  // namespace

void upsert_library(DbState& state, std::string_view id, std::string_view path,
                    const std::optional<std::string>& name) {
    state.with([&](Connection& conn) {
        // A clash on path keeps the stored id and created_at and replaces only name and
        // updated_at. A name of none is bound as NULL, so it clears a stored name. A clash on id
        // with a different path is outside the ON CONFLICT clause and surfaces as a Database
        // error.
        Statement stmt(conn,
                       "INSERT INTO music_libraries (id, path, name, updated_at) "
                       "VALUES (?1, ?2, ?3, datetime('now', 'localtime')) "
                       "ON CONFLICT(path) DO UPDATE SET name = excluded.name, updated_at = excluded.updated_at");
        stmt.bind(1, id).bind(2, path).bind(3, name);
        stmt.run();
    });
}

std::optional<MusicLibrary> find_library_by_path(DbState& state, std::string_view path) {
    return find_one(state, "path", path);
}

std::optional<MusicLibrary> find_library_by_id(DbState& state, std::string_view id) {
    return find_one(state, "id", id);
}

std::vector<MusicLibrary> list_libraries(DbState& state) {
    return state.with([&](Connection& conn) {
        // updated_at is a local-time text such as 2024-05-01 09:30:00, so sorting it as text sorts
        // it by time.
        Statement stmt(conn, select_libraries() + "ORDER BY updated_at DESC");
        std::vector<MusicLibrary> out;
        while (stmt.step()) out.push_back(read_row(schema(), stmt));
        return out;
    });
}

void mark_library_scanned(DbState& state, std::string_view id, std::int64_t track_count) {
    state.with([&](Connection& conn) {
        Statement stmt(conn,
                       "UPDATE music_libraries SET track_count = ?2, last_scan_at = datetime('now', 'localtime'), "
                       "updated_at = datetime('now', 'localtime') WHERE id = ?1");
        // An id that matches no row updates nothing and raises nothing.
        stmt.bind(1, id).bind(2, track_count);
        stmt.run();
    });
}

}  // namespace quillora::db
