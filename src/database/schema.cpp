#include "database/schema.hpp"

#include <iterator>
#include <string_view>

#include "core/app_error.hpp"

namespace quillora::db {

namespace {

// log_line goes to migrate's log callback before the step runs; sql may hold several statements,
// and execute_batch runs them in turn.
struct Step {
    std::string_view log_line;
    std::string_view sql;
};

// Entry k moves the database from version k to k + 1. A database already past an entry never runs
// it again, so a change to the schema belongs in a new entry, not in an edit of an old one.
constexpr Step kSteps[] = {
    {"数据库迁移: v0 -> v1",
     R"sql(
CREATE TABLE IF NOT EXISTS app_config (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
INSERT OR IGNORE INTO app_config (key, value) VALUES ('theme', 'light');
INSERT OR IGNORE INTO app_config (key, value) VALUES ('language', 'zh-CN');
INSERT OR IGNORE INTO app_config (key, value) VALUES ('sidebar_collapsed', 'false');
)sql"},
    {"数据库迁移: v1 -> v2（软删除支持）", "ALTER TABLE app_config ADD COLUMN deleted_at TEXT DEFAULT NULL;"},
    {"数据库迁移: v2 -> v3（音乐曲库基础表）",
     R"sql(
CREATE TABLE IF NOT EXISTS music_libraries (
    id TEXT PRIMARY KEY,
    path TEXT NOT NULL UNIQUE,
    name TEXT,
    last_scan_at TEXT,
    track_count INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE TABLE IF NOT EXISTS music_tracks (
    id TEXT PRIMARY KEY,
    source TEXT NOT NULL,
    remote_id INTEGER,
    library_id TEXT,
    title TEXT NOT NULL,
    artist_name TEXT,
    album TEXT,
    duration INTEGER,
    cover_url TEXT,
    lyric TEXT,
    lyric_url TEXT,
    audio_url TEXT,
    local_path TEXT UNIQUE,
    file_hash TEXT,
    is_available INTEGER NOT NULL DEFAULT 1,
    is_favorited INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX IF NOT EXISTS idx_music_tracks_source ON music_tracks(source);
CREATE INDEX IF NOT EXISTS idx_music_tracks_remote_id ON music_tracks(remote_id);
CREATE INDEX IF NOT EXISTS idx_music_tracks_library_id ON music_tracks(library_id);
CREATE INDEX IF NOT EXISTS idx_music_tracks_title ON music_tracks(title);
CREATE INDEX IF NOT EXISTS idx_music_tracks_local_path ON music_tracks(local_path);
)sql"},
    {"database migration v3 -> v4 (music play queue and player snapshot)",
     R"sql(
CREATE TABLE IF NOT EXISTS music_play_queue (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    track_id TEXT NOT NULL,
    position INTEGER NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
CREATE INDEX IF NOT EXISTS idx_music_play_queue_position ON music_play_queue(position);
CREATE TABLE IF NOT EXISTS music_player_snapshot (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    current_track_id TEXT,
    current_index INTEGER NOT NULL DEFAULT -1,
    play_mode TEXT NOT NULL DEFAULT 'sequence',
    volume REAL NOT NULL DEFAULT 0.8,
    current_time REAL NOT NULL DEFAULT 0,
    updated_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime'))
);
)sql"},
};

static_assert(std::size(kSteps) == kSchemaVersion);

}  // namespace

Connection open_database(const std::string& path) {
    Connection conn = Connection::open(path);
    // WAL lets readers go on while a write is in progress. Connection::open has already set the
    // same busy time-out.
    conn.execute_batch("PRAGMA journal_mode = 'WAL';");
    conn.set_busy_timeout(5000);
    return conn;
}

std::int32_t read_user_version(Connection& conn) {
    Statement stmt(conn, "PRAGMA user_version");
    // A fresh file reports user_version 0, which migrate treats as the start of step 0.
    if (!stmt.step()) throw AppError::database("Query returned no rows");
    return static_cast<std::int32_t>(stmt.integer(0));
}

void write_user_version(Connection& conn, std::int32_t version) {
    conn.execute_batch("PRAGMA user_version = " + std::to_string(version));
}

void migrate(Connection& conn, const std::function<void(const std::string&)>& log) {
    std::int32_t version = read_user_version(conn);
    for (;;) {
        // A database newer than this build knows is refused rather than altered; a negative
        // version is refused as unknown.
        if (version > kSchemaVersion)
            throw AppError::custom("数据库版本(" + std::to_string(version) + ")高于应用支持的版本(" +
                                   std::to_string(kSchemaVersion) + "), 请升级应用");
        if (version < 0) throw AppError::custom("未知的数据库版本: " + std::to_string(version));
        if (version == kSchemaVersion) {
            if (log) log("数据库迁移完成, 当前版本: " + std::to_string(version));
            return;
        }
        // Here version lies between 0 and kSchemaVersion - 1, so the index is in range. For
        // example, a version-2 file runs kSteps[2], which creates the music tables, and ends at
        // version 3.
        const Step& step = kSteps[version];
        if (log) log(std::string(step.log_line));
        // Immediate takes the write lock at BEGIN, so no other writer can slip in between the
        // version read and the step. The ALTER TABLE step is not repeatable on its own; it relies
        // on rolling back together with its version write.
        in_transaction(
            conn,
            [&] {
                conn.execute_batch(step.sql);
                write_user_version(conn, version + 1);
            },
            Transaction::Mode::Immediate);
        // Reading the version back, instead of adding one, continues from what the transaction
        // actually committed.
        version = read_user_version(conn);
    }
}

}  // namespace quillora::db
