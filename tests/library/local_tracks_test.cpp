/*
 * Tests the track-list commands (local list and search, downloaded list, favourite list and
 * favourite toggle) by driving TestApp, which runs a command by name and also gives direct access
 * to its database connection through state->with. Each test builds its rows in one of three ways:
 * by scanning a real folder, by db::upsert_track, or by raw SQL that stores values the record
 * writer would not. It then compares the command answers with what the table holds. The local
 * lists check each file on disk and store any change of availability before answering. The last
 * tests rebuild the expected answer text from the stored records, read in SQLite's NOCASE title
 * order, and compare it with the reply body byte for byte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

#include "database/track_table.hpp"
#include "services/records/track_records.hpp"
#include "support/test_app.hpp"

using namespace quillora;
using quillora::testing_support::TestApp;
namespace fs = std::filesystem;

namespace {

// Creates any missing parent folders and writes a one-byte file, so the path exists for the
// availability check; an existing file is truncated and rewritten.
void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// Runs raw SQL on the app's own connection, used to plant times or values that the commands under
// test must cope with.
void sql(TestApp& t, const std::string& text) {
    t.state->with([&](db::Connection& conn) { conn.execute_batch(text); });
}

// Reads a single column as raw text, so a value such as 'yes' stored in an integer column shows
// exactly as stored; the column name is pasted into the SQL, so only test constants belong here.
std::string stored(TestApp& t, const std::string& column, const std::string& id) {
    return t.state->with([&](db::Connection& conn) {
        db::Statement stmt(conn, "SELECT " + column + " FROM music_tracks WHERE id = ?1");
        stmt.bind(1, std::string_view(id));
        // A missing row records a test failure tagged with the id instead of aborting.
        EXPECT_TRUE(stmt.step()) << id;
        return stmt.raw_text(0);
    });
}

// Only id, source and title are set; every other field keeps the MusicTrack default.
db::MusicTrack track(std::string id, std::string source, std::string title) {
    db::MusicTrack t;
    t.id = std::move(id);
    t.source = std::move(source);
    t.title = std::move(title);
    return t;
}

std::vector<std::string> titles(const json::Ordered& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item["title"]);
    return out;
}

// Returns a pointer into the given list, or null when no item has that id, so the pointer lives
// only as long as that list value.
const json::Ordered* find_id(const json::Ordered& list, const std::string& id) {
    for (const auto& item : list)
        if (item["id"] == id) return &item;
    return nullptr;
}

// Two scanned files under one folder, with their stored times set to a known moment.
struct ScannedFolder {
    // t must stay declared before root, because root's initializer reads t.dir and members are
    // built in declaration order.
    TestApp t;
    fs::path root;
    std::string a_id;
    std::string b_id;

    ScannedFolder() : root(t.dir.path() / "music") {
        touch(root / "a.mp3");
        touch(root / "b.mp3");
        const auto id = t.ok("add_music_library", {{"path", root.string()}})["id"];
        t.ok("scan_music_library", {{"libraryId", id}});
        // The expected ids follow the form "local:" plus the canonical folder plus the file name,
        // so a temp folder reached through a symlink still matches what the scan stored.
        const std::string base = "local:" + fs::canonical(root).string();
        a_id = base + "/a.mp3";
        b_id = base + "/b.mp3";
        // Every row gets the same fixed old time, so any later write shows up as a changed
        // updated_at.
        sql(t, "UPDATE music_tracks SET updated_at = '2020-01-01 00:00:00'");
    }
};

}  // namespace

// Deleting a file makes the next list mark it unavailable and stamp only that row. Putting the
// file back makes a search flip it back, which shows that search runs the same refresh.
TEST(AvailabilityRefresh, DeletedFileIsMarkedAndRestoredFileIsMarkedAgain) {
    ScannedFolder f;
    fs::remove(f.root / "a.mp3");
    json::Ordered list = f.t.ok("list_local_tracks");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ((*find_id(list, f.a_id))["isAvailable"], false);
    EXPECT_EQ((*find_id(list, f.b_id))["isAvailable"], true);
    // The answer keeps the time it read; only the stored row is stamped.
    EXPECT_EQ((*find_id(list, f.a_id))["updatedAt"], "2020-01-01 00:00:00");
    EXPECT_EQ(stored(f.t, "is_available", f.a_id), "0");
    EXPECT_NE(stored(f.t, "updated_at", f.a_id), "2020-01-01 00:00:00");
    // b's file never went away, so its row is left unwritten and its time does not move.
    EXPECT_EQ(stored(f.t, "updated_at", f.b_id), "2020-01-01 00:00:00");  // unchanged: not written

    touch(f.root / "a.mp3");
    list = f.t.ok("search_local_tracks", {{"keyword", "a"}});
    EXPECT_EQ((*find_id(list, f.a_id))["isAvailable"], true);
    EXPECT_EQ(stored(f.t, "is_available", f.a_id), "1");
}

// Only local rows are checked against the disk. The cloud row points at a file that was never
// created, yet it stays available and still counts as downloaded. The local row without any path
// reads as unavailable.
TEST(AvailabilityRefresh, OnlineSongsAreNotCheckedAndStayDownloaded) {
    TestApp t;
    db::MusicTrack cached = track("cloud:9", "cloud", "Cached");
    cached.local_path = (t.dir.path() / "music-cache" / "9.mp3").string();  // never created
    db::upsert_track(*t.state, cached);
    db::MusicTrack pathless = track("local:x", "local", "Pathless");
    db::upsert_track(*t.state, pathless);
    json::Ordered local = t.ok("list_local_tracks");
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0]["isAvailable"], false);
    EXPECT_TRUE(db::find_track_by_id(*t.state, "cloud:9")->is_available);
    EXPECT_EQ(titles(t.ok("list_downloaded_tracks")), (std::vector<std::string>{"Cached"}));
}

// Non-local rows are left out, and titles sort with ASCII case folded, so "A" comes before "a2" (a
// prefix sorts first). "Éa" comes last because its first UTF-8 byte is above every ASCII letter.
TEST(LocalLists, OrderByTitleFoldsAsciiCaseOnly) {
    TestApp t;
    for (const char* title : {"b", "A", "c", "Éa", "a2"})
        db::upsert_track(*t.state, track(std::string("local:") + title, "local", title));
    db::upsert_track(*t.state, track("cloud:1", "cloud", "0 cloud"));
    // NOCASE leaves non-ASCII letters as they are, so "É" sorts after every ASCII letter.
    EXPECT_EQ(titles(t.ok("list_local_tracks")), (std::vector<std::string>{"A", "a2", "b", "c", "Éa"}));
    // No helper threads of SQLite's sorter stay allowed after a list.
    EXPECT_EQ(t.state->with([](db::Connection& conn) {
        db::Statement stmt(conn, "PRAGMA threads");
        stmt.step();
        return stmt.integer(0);
    }),
              0);
}

namespace {
// name becomes the test's suffix; titles is the exact expected answer order.
struct SearchCase {
    std::string name;
    std::string keyword;
    std::vector<std::string> titles;
};
class Search : public testing::TestWithParam<SearchCase> {};
}  // namespace

TEST_P(Search, MatchesTitleArtistAlbumAndPathWithLike) {
    TestApp t;
    // Each id is source plus ":" plus title, so titles are unique within a source; a nullopt field
    // is stored empty.
    auto add = [&](std::string title, std::optional<std::string> artist, std::optional<std::string> album,
                   std::optional<std::string> path, std::string source = "local") {
        db::MusicTrack r = track(source + ":" + title, source, title);
        r.artist_name = std::move(artist);
        r.album = std::move(album);
        r.local_path = std::move(path);
        db::upsert_track(*t.state, r);
    };
    add("Hello World", "Adele", "25", "/m/pop/hello.mp3");
    add("a_b", std::nullopt, std::nullopt, "/m/misc/1.mp3");
    add("axb", std::nullopt, std::nullopt, "/m/misc/2.mp3");
    add("Half 50% off", std::nullopt, std::nullopt, std::nullopt);
    add("Ünïcode", std::nullopt, "Œuvre", "/m/jazz/u.flac");
    // This cloud row shares its artist with a local one, so a search that leaked past local rows
    // would show it for "adele".
    add("Hello Online", "Adele", std::nullopt, std::nullopt, "cloud");
    EXPECT_EQ(titles(t.ok("search_local_tracks", {{"keyword", GetParam().keyword}})), GetParam().titles);
}

// The keyword is trimmed, including the ideographic space, and wrapped as a LIKE pattern. "_"
// therefore matches any one character ("a_b" also finds "axb"), and "%" matches any run. LIKE
// folds ASCII case only, so "ü" misses "Ünïcode" while "Ün" finds it. "Half 50% off" has no path
// and is found only through its title.
INSTANTIATE_TEST_SUITE_P(
    Keywords, Search,
    testing::Values(
        SearchCase{"BlanksListEverything", " \t\u3000", {"a_b", "axb", "Half 50% off", "Hello World", "Ünïcode"}},
        SearchCase{"AsciiCaseFolded", "hELLO", {"Hello World"}},
        SearchCase{"TrimmedFirst", "  world\n", {"Hello World"}}, SearchCase{"ArtistMatches", "adele", {"Hello World"}},
        SearchCase{"AlbumMatches", "25", {"Hello World"}},
        SearchCase{"UnderscoreIsAnyCharacter", "a_b", {"a_b", "axb"}},
        SearchCase{"PercentIsAnyRun", "H%d", {"Hello World"}},
        SearchCase{"PercentAlone", "%", {"a_b", "axb", "Half 50% off", "Hello World", "Ünïcode"}},
        SearchCase{"FolderNameFindsItsFiles", "/misc/", {"a_b", "axb"}},
        SearchCase{"OtherLettersMatchExactly", "ü", {}}, SearchCase{"OtherLettersExactCase", "Ün", {"Ünïcode"}},
        SearchCase{"NothingMatches", "zzz", {}}),
    [](const auto& info) { return info.param.name; });

// Each toggle returns the new state. The favourite list includes the cloud row and is ordered by
// updated_at, newest first. The planted times make the cloud row newest, then b, then a.
TEST(Favourites, ToggleFlipsStampsAndListsOnlineFavouritesToo) {
    TestApp t;
    db::upsert_track(*t.state, track("local:a", "local", "a"));
    db::upsert_track(*t.state, track("local:b", "local", "b"));
    db::MusicTrack online = track("cloud:5", "cloud", "online");
    online.is_favorited = true;
    db::upsert_track(*t.state, online);
    EXPECT_TRUE(t.ok("toggle_track_favorite", {{"trackId", "local:a"}}).get<bool>());
    EXPECT_TRUE(t.ok("toggle_track_favorite", {{"trackId", "local:b"}}).get<bool>());
    sql(t,
        "UPDATE music_tracks SET updated_at = CASE id WHEN 'local:a' THEN '2024-01-01 00:00:01' "
        "WHEN 'local:b' THEN '2024-01-01 00:00:02' ELSE '2024-01-01 00:00:03' END");
    EXPECT_EQ(titles(t.ok("list_favorite_tracks")), (std::vector<std::string>{"online", "b", "a"}));

    // Toggling b off returns false and stores 0; toggling it on again rewrites the row's time.
    EXPECT_FALSE(t.ok("toggle_track_favorite", {{"trackId", "local:b"}}).get<bool>());
    EXPECT_EQ(stored(t, "is_favorited", "local:b"), "0");
    EXPECT_TRUE(t.ok("toggle_track_favorite", {{"trackId", "local:b"}}).get<bool>());
    // The write stamps the row, so the track toggled last comes first.
    EXPECT_EQ(titles(t.ok("list_favorite_tracks")).front(), "b");
}

TEST(Favourites, UnknownIdOrUnreadableMarkFailsAndChangesNothing) {
    TestApp t;
    // An unknown id gives a NOT_FOUND reply whose body is checked as exact text.
    EXPECT_EQ(t.call("toggle_track_favorite", {{"trackId", "local:none"}}).body,
              R"({"code":"NOT_FOUND","message":"未找到: 歌曲不存在: local:none"})");
    db::upsert_track(*t.state, track("local:a", "local", "a"));
    // A text value in the favourite column cannot be read as a flag. The toggle then fails with
    // DATABASE_ERROR, leaves the stored value alone, and the row is not listed as a favourite.
    sql(t, "UPDATE music_tracks SET is_favorited = 'yes'");
    const auto reply = t.call("toggle_track_favorite", {{"trackId", "local:a"}});
    EXPECT_EQ(reply.kind, commands::Reply::Kind::Error);
    EXPECT_NE(reply.body.find("DATABASE_ERROR"), std::string::npos) << reply.body;
    EXPECT_EQ(stored(t, "is_favorited", "local:a"), "yes");
    EXPECT_TRUE(t.ok("list_favorite_tracks").empty());
}

// The downloaded list holds the two scanned files plus the cached song; a song with an empty path
// or no path is left out. Moving the cached row's time far ahead puts it first, so the list is
// newest first.
TEST(Downloaded, ScannedFilesAndCachedSongsButNoEmptyPaths) {
    ScannedFolder f;
    db::MusicTrack cached = track("cloud:1", "cloud", "cached");
    cached.local_path = "/cache/1.mp3";
    db::upsert_track(*f.t.state, cached);
    db::MusicTrack empty = track("cloud:2", "cloud", "empty");
    empty.local_path = "";
    db::upsert_track(*f.t.state, empty);
    db::upsert_track(*f.t.state, track("cloud:3", "cloud", "streamed"));
    sql(f.t, "UPDATE music_tracks SET updated_at = '2030-01-01 00:00:00' WHERE id = 'cloud:1'");
    EXPECT_EQ(titles(f.t.ok("list_downloaded_tracks")).front(), "cached");
    EXPECT_EQ(f.t.ok("list_downloaded_tracks").size(), 3u);
}

// ---- the answers of the two local lists, read straight into text ------------------------------

namespace {

// Local rows of every kind the table can hold, inserted as they are (the record writer would
// store some of them otherwise): numbers, reals and blobs as remote ids, texts that are no UTF-8,
// titles that differ in ASCII case only, equal titles, a NUL inside a title, files there and gone.
void stock_odd_rows(TestApp& t) {
    // Here creates a real file; Gone gives a path with a non-UTF-8 byte under a folder that does
    // not exist; NoFile leaves the path empty, which binds NULL.
    enum File { Here, Gone, NoFile };
    t.state->with([&](db::Connection& conn) {
        db::Statement insert(conn,
                             "INSERT INTO music_tracks (id, source, remote_id, library_id, title, artist_name, album, "
                             "duration, local_path, is_available, is_favorited) "
                             "VALUES (?1, ?2, ?3, 'library:/m', ?4, ?5, 'Album', ?6, ?7, ?8, ?9)");
        // n numbers the rows and is bumped while the id is built, so later lines see the id's
        // number plus one. For local:3, n is 4, giving is_available 0 and is_favorited 1.
        int n = 0;
        const auto add = [&](std::string_view title, auto remote_id, File file, std::string_view source = "local") {
            std::optional<std::string> path;
            if (file == Here) {
                path = (t.dir.path() / (std::to_string(n) + ".mp3")).string();
                touch(*path);
            } else if (file == Gone) {
                path = "/nowhere/\xff" + std::to_string(n) + ".mp3";
            }
            const std::string id = std::string(source) + ":" + std::to_string(n++);
            insert.reset();
            insert.bind(1, std::string_view(id)).bind(2, source);
            // The callback decides what parameter 3 (remote_id) receives; none binds nothing for
            // it in this call.
            remote_id(insert);
            insert.bind(4, title);
            if (n % 2) insert.bind(5, "Artist \"quoted\"\n");
            if (n % 3) insert.bind(6, std::int64_t{n * 60});
            insert.bind(7, path);
            insert.bind(8, n % 2).bind(9, n % 4 == 0 ? 1 : 0);
            insert.run();
        };
        const auto none = [](db::Statement&) {};
        const auto number = [](db::Statement& s) { s.bind(3, std::int64_t{42}); };
        const auto word = [](db::Statement& s) { s.bind(3, "abc"); };
        const auto real = [](db::Statement& s) { s.bind(3, 1.5); };
        // These titles differ only in ASCII case or a trailing space, share long prefixes, repeat
        // ("a" twice with "A" later), include punctuation that sits between the cases in ASCII,
        // and include accented letters and an empty string.
        for (const std::string_view title :
             {"b", "B", "a", "ab", "aB", "Ab", "a ", "Z", "z", "_", "[", "é", "É", "", "abcdefghijklmnopqrstuvwxyz",
              "abcdefghijklmnopQ", "abcdefghijklmnopq", "abcdefghijklmnop", "a"})
            add(title, none, Here);
        // The explicit length keeps the embedded NUL. This becomes local:19 with no file; the next
        // row becomes local:20 with a missing file, and "A" becomes local:21 with a file.
        add(std::string_view("a\0c", 3), number, NoFile);
        add(std::string_view("a\0b", 3), word, Gone);
        add("A", real, Here);
        add("\xff\xfe not utf-8", none, Gone);
        add("0 online", none, Here, "cloud");
        // Gives one row a blob remote id, which no bind above produces.
        conn.execute_batch("UPDATE music_tracks SET remote_id = x'00ff' WHERE id = 'local:3'");
    });
}

// The ids of the local rows in SQLite's own order for the lists, equal titles in table order; of
// those LIKE the pattern when there is one.
std::vector<std::string> sqlite_order(TestApp& t, const std::optional<std::string>& pattern = {}) {
    return t.state->with([&](db::Connection& conn) {
        // Only local rows are read, and the single ?1 pattern is tested against all four columns.
        // rowid breaks ties between equal titles in table order.
        db::Statement stmt(conn, std::string("SELECT id FROM music_tracks WHERE source = 'local'") +
                                     (pattern ? " AND (title LIKE ?1 OR artist_name LIKE ?1 OR album LIKE ?1 OR "
                                                "local_path LIKE ?1)"
                                              : "") +
                                     " ORDER BY title COLLATE NOCASE, rowid");
        if (pattern) stmt.bind(1, std::string_view(*pattern));
        std::vector<std::string> out;
        while (stmt.step()) out.push_back(stmt.text(0));
        return out;
    });
}

// What a list must answer once the stored availability is what the files say: the stored records
// in SQLite's order, written as the records' writer writes them.
std::string stored_answer(TestApp& t, const std::optional<std::string>& pattern = {}) {
    std::vector<db::MusicTrack> tracks;
    // Each id comes from the query just run, so the dereferenced lookup finds a record.
    for (const std::string& id : sqlite_order(t, pattern)) tracks.push_back(*db::find_track_by_id(*t.state, id));
    return services::tracks_to_json_text(tracks);
}

std::vector<std::string> ids(const json::Ordered& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item["id"]);
    return out;
}

}  // namespace

TEST(LocalListAnswers, AreTheTextOfTheStoredRecordsInSqliteOrder) {
    TestApp t;
    stock_odd_rows(t);
    // The first answer stores the files' availability (and the rows' times); from then on the
    // rows stay as they are, and the answer is the text of the stored records.
    const json::Ordered first = t.ok("list_local_tracks");
    const std::string answer = t.call("list_local_tracks").body;
    EXPECT_EQ(answer, stored_answer(t));
    const json::Ordered again = json::Ordered::parse(answer);
    ASSERT_EQ(first.size(), again.size());
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i]["isAvailable"], again[i]["isAvailable"]) << i;
    EXPECT_EQ(ids(again), sqlite_order(t));
    // The 19 plain titles plus four odd local rows; the cloud row is excluded.
    ASSERT_EQ(again.size(), 23u);
    EXPECT_EQ(stored(t, "is_available", "local:20"), "0");  // its file is gone
    EXPECT_EQ(stored(t, "is_available", "local:19"), "0");  // no file at all
    EXPECT_EQ(stored(t, "is_available", "local:21"), "1");
    // Each pair is a keyword and the pattern it should become after trimming and wrapping in "%":
    // "  A\t" becomes "%A%", and "%" becomes "%%%".
    for (const auto& [keyword, pattern] :
         std::vector<std::pair<std::string, std::string>>{{"a", "%a%"},
                                                          {"  A\t", "%A%"},
                                                          {"%", "%%%"},
                                                          {"_b", "%_b%"},
                                                          {"quoted", "%quoted%"},
                                                          {"nowhere", "%nowhere%"},
                                                          {"nothing matches this", "%nothing matches this%"}})
        EXPECT_EQ(t.call("search_local_tracks", {{"keyword", keyword}}).body, stored_answer(t, pattern)) << keyword;
}

TEST(LocalListAnswers, RowThatCannotBeReadFailsTheWholeAnswer) {
    TestApp t;
    stock_odd_rows(t);
    // Each unreadable value goes into a fresh app, so the failures do not pile up. Every row has
    // album 'Album', so the keyword "a" reaches all of them through LIKE.
    for (const char* broken : {"UPDATE music_tracks SET is_available = 'yes' WHERE id = 'local:5'",
                               "UPDATE music_tracks SET title = x'41' WHERE id = 'local:7'",
                               "UPDATE music_tracks SET duration = 'long' WHERE id = 'local:8'",
                               "UPDATE music_tracks SET album = x'41' WHERE id = 'local:9'"}) {
        TestApp t2;
        stock_odd_rows(t2);
        sql(t2, broken);
        for (const auto& reply : {t2.call("list_local_tracks"), t2.call("search_local_tracks", {{"keyword", "a"}})}) {
            EXPECT_EQ(reply.kind, commands::Reply::Kind::Error) << broken;
            EXPECT_NE(reply.body.find("DATABASE_ERROR"), std::string::npos) << broken << ": " << reply.body;
        }
    }
    // A broken row that no search matches fails nothing.
    (void)t.ok("list_local_tracks");  // the availability settles
    sql(t, "UPDATE music_tracks SET is_available = 'yes' WHERE id = 'local:5'");
    // local:5's title "Ab" does not contain "Z", so the broken row stays outside this search and
    // the answer succeeds.
    EXPECT_EQ(t.call("search_local_tracks", {{"keyword", "Z"}}).body, stored_answer(t, "%Z%"));
}

TEST(LocalListAnswers, LargeListChecksEveryFileAndStoresWhatChanged) {
    TestApp t;
    // Every third track has its file; the others point at files that do not exist. The check
    // runs in several pieces at once.
    constexpr int kTracks = 9001;
    t.state->with([&](db::Connection& conn) {
        db::in_transaction(conn, [&] {
            db::TrackWriter writer(conn);
            for (int i = 0; i < kTracks; ++i) {
                // i % 100 gives 100 repeated titles, so the order depends on the rowid tie-break.
                db::MusicTrack r = track("local:" + std::to_string(i), "local", "t" + std::to_string(i % 100));
                const fs::path file = t.dir.path() / "files" / (std::to_string(i) + ".mp3");
                if (i % 3 == 0) touch(file);
                r.local_path = file.string();
                r.is_available = i % 2 == 0;
                writer.write(r);
            }
        });
    });
    const json::Ordered list = t.ok("list_local_tracks");
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kTracks));
    int wrong = 0;
    // substr(6) drops the "local:" prefix to recover i, whose file exists exactly when i % 3 == 0.
    for (const auto& r : list) wrong += r["isAvailable"] != (std::stoi(r["id"].get<std::string>().substr(6)) % 3 == 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(ids(list), sqlite_order(t));
    const std::int64_t stored_available = t.state->with([](db::Connection& conn) {
        db::Statement stmt(conn, "SELECT count(*) FROM music_tracks WHERE is_available = 1");
        stmt.step();
        return stmt.integer(0);
    });
    // The stored count proves the changed flags were written back, not just reported in the
    // answer.
    EXPECT_EQ(stored_available, kTracks / 3 + 1);
}
