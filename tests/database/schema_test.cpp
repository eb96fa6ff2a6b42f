/*
 * Tests db::migrate, which raises user_version step by step to 4 and reports each step, plus a
 * closing line, through an optional callback. It also checks that a failed step leaves nothing
 * behind, that newer or negative versions are refused before any step, and that the table
 * constraints hold. DbState's poisoning is tested next, and then start-up through app::setup_app:
 * fatal database errors must name their file, and profile folders and files must be readable by
 * the owner only. config_rows renders each app_config row as key=value:state, where state is
 * deleted_at or "live".
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/application.hpp"
#include "core/app_error.hpp"
#include "database/config_table.hpp"
#include "database/schema.hpp"
#include "platform/permissions.hpp"
#include "platform/plugins/plugins.hpp"
#include "support/test_app.hpp"

using namespace quillora;
using quillora::testing_support::TempDir;

namespace {
std::vector<std::string> config_rows(db::Connection& conn) {
    db::Statement stmt(conn,
                       "SELECT key || '=' || value || ':' || ifnull(deleted_at, 'live') FROM app_config ORDER BY key");
    std::vector<std::string> out;
    while (stmt.step()) out.push_back(stmt.text(0));
    return out;
}
}  // namespace

TEST(Schema, NewDatabaseRunsEveryStepInOrder) {
    TempDir dir;
    auto conn = db::open_database((dir.path() / "app.db").string());
    std::vector<std::string> lines;
    db::migrate(conn, [&](const std::string& l) { lines.push_back(l); });
    // An empty database starts at version 0 and runs all four steps.
    EXPECT_EQ(db::read_user_version(conn), 4);
    EXPECT_EQ(lines, (std::vector<std::string>{"数据库迁移: v0 -> v1", "数据库迁移: v1 -> v2（软删除支持）",
                                               "数据库迁移: v2 -> v3（音乐曲库基础表）",
                                               "database migration v3 -> v4 (music play queue and player snapshot)",
                                               "数据库迁移完成, 当前版本: 4"}));
    // The first steps seed three default config rows.
    EXPECT_EQ(config_rows(conn),
              (std::vector<std::string>{"language=zh-CN:live", "sidebar_collapsed=false:live", "theme=light:live"}));
    db::Statement mode(conn, "PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    // The database runs in WAL mode, and the -wal file exists once migration has written.
    EXPECT_EQ(mode.text(0), "wal");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "app.db-wal"));
}

TEST(Schema, VersionTwoRunsOnlyTheLaterStepsAndKeepsRows) {
    TempDir dir;
    auto conn = db::open_database((dir.path() / "app.db").string());
    // Builds a version-2 database by hand: app_config already has deleted_at and holds one row.
    conn.execute_batch(
        "CREATE TABLE app_config (key TEXT PRIMARY KEY, value TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT 'x', "
        "updated_at TEXT NOT NULL DEFAULT 'x', deleted_at TEXT DEFAULT NULL);"
        "INSERT INTO app_config (key, value) VALUES ('theme', 'dark'); PRAGMA user_version = 2;");
    std::vector<std::string> lines;
    db::migrate(conn, [&](const std::string& l) { lines.push_back(l); });
    // Only steps 3 and 4 and the closing line are reported, and the existing row survives
    // unchanged.
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(config_rows(conn), (std::vector<std::string>{"theme=dark:live"}));
    EXPECT_EQ(db::read_user_version(conn), 4);
}

TEST(Schema, NewerOrNegativeVersionStopsWithoutRunningAStep) {
    struct Case {
        int version;
        std::string message;
    };
    for (const Case& c :
         {Case{5, "数据库版本(5)高于应用支持的版本(4), 请升级应用"}, Case{-1, "未知的数据库版本: -1"}}) {
        TempDir dir;
        auto conn = db::open_database((dir.path() / "app.db").string());
        conn.execute_batch("PRAGMA user_version = " + std::to_string(c.version));
        try {
            db::migrate(conn);
            FAIL() << c.version;
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Custom);
            EXPECT_EQ(e.message(), c.message);
        }
        db::Statement tables(conn, "SELECT count(*) FROM sqlite_master");
        ASSERT_TRUE(tables.step());
        // sqlite_master is empty, so no step ran before the refusal.
        EXPECT_EQ(tables.integer(0), 0);
    }
}

TEST(Schema, AFailedStepLeavesTheOldVersionAndCanRunAgain) {
    TempDir dir;
    auto conn = db::open_database((dir.path() / "app.db").string());
    // Version 1 without the table: step 2's ALTER fails; nothing of it may stay behind.
    conn.execute_batch("PRAGMA user_version = 1");
    EXPECT_THROW(db::migrate(conn), AppError);
    // The failing step rolled back, so the version stays 1.
    EXPECT_EQ(db::read_user_version(conn), 1);
    // The table is created without deleted_at, so step 2 can now add it and the rerun reaches 4.
    conn.execute_batch(
        "CREATE TABLE app_config (key TEXT PRIMARY KEY, value TEXT NOT NULL, "
        "created_at TEXT NOT NULL DEFAULT 'x', updated_at TEXT NOT NULL DEFAULT 'x')");
    db::migrate(conn);
    EXPECT_EQ(db::read_user_version(conn), 4);
}

TEST(Schema, AStepThatFailsHalfwayLeavesNothingOfItsEarlierStatements) {
    TempDir dir;
    auto conn = db::open_database((dir.path() / "app.db").string());
    // Version 2, with a table where step 3 wants its fourth index: the step creates both of its
    // tables and three indexes, then fails.
    conn.execute_batch(
        "CREATE TABLE app_config (key TEXT PRIMARY KEY, value TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT 'x', "
        "updated_at TEXT NOT NULL DEFAULT 'x', deleted_at TEXT DEFAULT NULL);"
        "CREATE TABLE idx_music_tracks_title (x);"
        "PRAGMA user_version = 2;");
    try {
        db::migrate(conn);
        FAIL() << "the step ran through";
    } catch (const AppError& e) {
        // The SQLite message about the name already taken by a table shows through in the
        // AppError.
        EXPECT_NE(e.message().find("idx_music_tracks_title"), std::string::npos) << e.message();
    }
    EXPECT_EQ(db::read_user_version(conn), 2);
    {
        db::Statement left(conn,
                           "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE name "
                           "LIKE '%music%' AND name <> 'idx_music_tracks_title' ORDER BY name)");
        ASSERT_TRUE(left.step());
        // group_concat over no rows gives NULL, so no music table or index from the failed step
        // remains.
        EXPECT_EQ(left.optional_text(0), std::nullopt);
    }

    // With the blocking table gone, the same step runs again from the start and succeeds.
    conn.execute_batch("DROP TABLE idx_music_tracks_title");
    db::migrate(conn);
    EXPECT_EQ(db::read_user_version(conn), 4);
}

TEST(Schema, ConstraintsHold) {
    TempDir dir;
    auto conn = db::open_database((dir.path() / "app.db").string());
    db::migrate(conn);
    // A snapshot row with id 2 is refused by the table's constraint.
    EXPECT_THROW(conn.execute_batch("INSERT INTO music_player_snapshot (id) VALUES (2)"), AppError);
    conn.execute_batch("INSERT INTO music_libraries (id, path) VALUES ('a', '/m')");
    // Two libraries may not share a path.
    EXPECT_THROW(conn.execute_batch("INSERT INTO music_libraries (id, path) VALUES ('b', '/m')"), AppError);
    conn.execute_batch("INSERT INTO music_tracks (id, source, title, local_path) VALUES ('1', 'local', 't', '/x')");
    // Two tracks with the same local_path are refused.
    EXPECT_THROW(
        conn.execute_batch("INSERT INTO music_tracks (id, source, title, local_path) VALUES ('2', 'local', 't', '/x')"),
        AppError);
    // Tracks without a local_path hold NULL there, and NULLs do not clash under a unique
    // constraint, so they may repeat.
    conn.execute_batch(
        "INSERT INTO music_tracks (id, source, title) VALUES ('3', 'cloud', 't');"
        "INSERT INTO music_tracks (id, source, title) VALUES ('4', 'cloud', 't')");
}

TEST(DbState, PoisonedByACrashInsideTheLock) {
    TempDir dir;
    db::DbState state(db::open_database((dir.path() / "app.db").string()));
    // An AppError thrown inside with is passed on but does not poison the state.
    EXPECT_THROW(state.with([](db::Connection&) -> int { throw AppError::database("x"); }), AppError);
    EXPECT_FALSE(state.poisoned());
    // Any other exception poisons it.
    EXPECT_THROW(state.with([](db::Connection&) -> int { throw std::logic_error("bug"); }), std::logic_error);
    EXPECT_TRUE(state.poisoned());
    try {
        // After poisoning, a later call fails with the INTERNAL poisoned-lock payload, even with a
        // lambda that would succeed.
        state.with([](db::Connection&) { return 1; });
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.payload(), (ErrorPayload{"INTERNAL", "poisoned lock: another task failed inside"}));
    }
}

// Start-up with a damaged or too new app.db stays fatal; its message names the file, so that the
// user (shown it in a dialog by the desktop program) knows which one to look at.
namespace {
// Host stub that only records whether a tray was built; its window calls do nothing.
struct NoTray final : app::Host {
    bool built = false;
    void build_tray(const app::TrayConfig&) override { built = true; }
    bool has_main_window() override { return true; }
    void unminimize_main_window() override {}
    void show_main_window() override {}
    void focus_main_window() override {}
    void hide_window(const std::string&) override {}
    void request_exit(int) override {}
};
}  // namespace

TEST(StartUp, ADatabaseThatCannotBeOpenedNamesItsFile) {
    // One run with a valid database set to version 5, and one with a file of 4096 'x' bytes that
    // is not a database at all.
    for (const bool too_new : {false, true}) {
        TempDir dir;
        const auto db_path = dir.path() / "app.db";
        if (too_new) {
            auto conn = db::open_database(db_path.string());
            conn.execute_batch("PRAGMA user_version = 5");
        } else {
            std::ofstream(db_path) << std::string(4096, 'x');
        }
        commands::Environment env;
        // data_dir points the application at the temporary folder, so it opens the app.db prepared
        // there.
        env.data_dir = [&] { return std::optional<std::filesystem::path>(dir.path()); };
        static const platform::WindowPermissions permissions;
        testing_support::RecordingSink events;
        app::Application application(std::move(env), os::InvokeKey("0123456789abcdefghij"), app::build_manifest(),
                                     permissions, events);
        NoTray host;
        try {
            app::setup_app(application, host);
            ADD_FAILURE() << "started with a damaged database";
        } catch (const AppError& e) {
            // The bad file fails as a Database error and the newer version as Custom; both
            // messages contain the file's path.
            EXPECT_EQ(e.kind(), too_new ? ErrorKind::Custom : ErrorKind::Database);
            const std::string text = e.what();
            EXPECT_NE(text.find(db_path.string()), std::string::npos) << text;
            if (too_new) {
                // The migration message is followed by the path in parentheses.
                EXPECT_EQ(text, "数据库版本(5)高于应用支持的版本(4), 请升级应用 (" + db_path.string() + ")");
            }
        }
        // Start-up stops before the tray is built.
        EXPECT_FALSE(host.built);
    }
}

// Another user of the machine may not read the profile (the account's e-mail, the library's
// paths, the queue, the cached songs): a profile made readable by all is tightened at start, and
// what the program writes later is the user's alone too.
TEST(StartUp, TheProfileIsTheUsersAlone) {
    namespace fs = std::filesystem;
    TempDir dir;
    const fs::path data = dir.path() / "profile";
    // Nested folders and files stand for an existing profile's caches and stores.
    for (const char* folder : {"music-cache", "webview/localstorage"}) fs::create_directories(data / folder);
    for (const char* file : {"settings.json", "music-cache/long.wav", "webview/localstorage/http_127.0.0.1.sqlite3"})
        std::ofstream(data / file) << "private";
    {
        auto conn = db::open_database((data / "app.db").string());
        db::migrate(conn);
    }
    // Everything is opened to group and others (0755 for folders, 0644 for files), as in a profile
    // made readable by all.
    for (const auto& entry : fs::recursive_directory_iterator(data))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
    fs::permissions(data, fs::perms(0755));

    commands::Environment env;
    env.data_dir = [&] { return std::optional<fs::path>(data); };
    static const platform::WindowPermissions permissions;
    testing_support::RecordingSink events;
    app::Application application(std::move(env), os::InvokeKey("0123456789abcdefghij"), app::build_manifest(),
                                 permissions, events);
    NoTray host;
    app::setup_app(application, host);
    // What the program writes from now on: the database's journal, a store, a new folder's file.
    db::upsert_config_value(*application.context().state(), "theme", "dark");
    platform::write_store_file(data / "play-history.json", json::Ordered::object());
    platform::write_store_file(data / "stores" / "new.json", json::Ordered::object());

    std::vector<std::string> seen;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        // symlink_status reads an entry's own mode without following a link.
        const fs::perms mode = entry.symlink_status().permissions();
        seen.push_back(fs::relative(entry.path(), data).string());
        EXPECT_EQ(mode & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
            << seen.back() << " has mode " << std::oct << static_cast<unsigned>(mode);
    }
    EXPECT_EQ(fs::status(data).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    std::sort(seen.begin(), seen.end());
    // Confirms that the files written after start-up were among the entries checked.
    for (const char* expected : {"app.db-wal", "app.db-shm", "play-history.json", "stores/new.json"})
        EXPECT_TRUE(std::binary_search(seen.begin(), seen.end(), expected)) << expected;

    // A new profile's folders and database are the user's alone from the start.
    const fs::path fresh = dir.path() / "new" / "com.brelwin.tauri";
    commands::Environment env2;
    env2.data_dir = [&] { return std::optional<fs::path>(fresh); };
    app::Application second(std::move(env2), os::InvokeKey("0123456789abcdefghij"), app::build_manifest(), permissions,
                            events);
    NoTray host2;
    app::setup_app(second, host2);
    // The new parent, the profile folder and its database must all be closed to group and others.
    for (const fs::path& p : {dir.path() / "new", fresh, fresh / "app.db"})
        EXPECT_EQ(fs::status(p).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << p;
}
