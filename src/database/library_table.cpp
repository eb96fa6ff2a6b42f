#include "database/library_table.hpp"

namespace quillora::db {

namespace {
constexpr std::string_view kLibraryColumns = "id, path, name, last_scan_at, track_count, created_at, updated_at";

std::optional<MusicLibrary> find_one(DbState& state, std::string_view column, std::string_view value) {
    return state.with([&](Connection& conn) -> std::optional<MusicLibrary> {
        Statement stmt(conn, "SELECT " + std::string(kLibraryColumns) + " FROM music_libraries WHERE " +
                                 std::string(column) + " = ?1");
        stmt.bind(1, value);
        if (!stmt.step()) return std::nullopt;
        return map_library_row(stmt);
    });
}
}  // namespace

MusicLibrary map_library_row(const Statement& row) {
    MusicLibrary l;
    l.id = row.text(0);
    l.path = row.text(1);
    l.name = row.optional_text(2);
    l.last_scan_at = row.optional_text(3);
    l.track_count = row.integer(4);
    l.created_at = row.text(5);
    l.updated_at = row.text(6);
    return l;
}

json::Ordered library_to_json(const MusicLibrary& l) {
    json::Ordered out = json::Ordered::object();
    out["id"] = l.id;
    out["path"] = l.path;
    out["name"] = json::text_or_null(l.name);
    out["lastScanAt"] = json::text_or_null(l.last_scan_at);
    out["trackCount"] = l.track_count;
    out["createdAt"] = l.created_at;
    out["updatedAt"] = l.updated_at;
    return out;
}

void upsert_library(DbState& state, std::string_view id, std::string_view path,
                    const std::optional<std::string>& name) {
    state.with([&](Connection& conn) {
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
        Statement stmt(conn,
                       "SELECT " + std::string(kLibraryColumns) + " FROM music_libraries ORDER BY updated_at DESC");
        std::vector<MusicLibrary> out;
        while (stmt.step()) out.push_back(map_library_row(stmt));
        return out;
    });
}

void mark_library_scanned(DbState& state, std::string_view id, std::int64_t track_count) {
    state.with([&](Connection& conn) {
        Statement stmt(conn,
                       "UPDATE music_libraries SET track_count = ?2, last_scan_at = datetime('now', 'localtime'), "
                       "updated_at = datetime('now', 'localtime') WHERE id = ?1");
        stmt.bind(1, id).bind(2, track_count);
        stmt.run();
    });
}

}  // namespace quillora::db
