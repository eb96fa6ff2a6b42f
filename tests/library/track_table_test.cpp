/*
 * Tests the music_tracks table layer: writing tracks with upsert_track or a TrackWriter, reading
 * them with find_track_by_id, and turning them into JSON. Rows are seeded through the db
 * functions, then often rewritten with raw SQL into states the writer would not produce. The tests
 * then check what lookups, the list commands and the transaction guard do with those rows. They
 * also check that the column list, the record schema and both JSON writers agree in keys and
 * order, and that rewrites keep every index consistent with its row.
 */
#include <gtest/gtest.h>

#include "core/app_error.hpp"
#include "database/record_rows.hpp"
#include "database/track_record.hpp"
#include "database/track_table.hpp"
#include "services/records/track_records.hpp"
#include "support/test_app.hpp"

using namespace quillora;
using quillora::testing_support::TestApp;

namespace {

// A cloud track with every optional field filled, so a round trip compares all columns.
db::MusicTrack cloud_track(std::string id) {
    db::MusicTrack t;
    t.id = std::move(id);
    t.source = "cloud";
    t.remote_id = "42";
    t.title = "Song";
    t.artist_name = "Artist";
    t.album = "Album";
    t.duration = 215;
    t.cover_url = "http://127.0.0.1/c.jpg";
    t.lyric = "[00:01.00]la";
    t.lyric_url = "http://127.0.0.1/l.lrc";
    t.audio_url = "http://127.0.0.1/a.mp3";
    t.is_available = true;
    t.is_favorited = false;
    return t;
}

// A local track whose id is "local:" plus the path, with every optional field unset except
// library_id and local_path.
db::MusicTrack local_track(const std::string& path) {
    db::MusicTrack t;
    t.id = "local:" + path;
    t.source = "local";
    t.library_id = "library:/m";
    t.title = "t";
    t.local_path = path;
    return t;
}

void sql(TestApp& t, const std::string& text) {
    t.state->with([&](db::Connection& conn) { conn.execute_batch(text); });
}

// Reads the first column of the first row as text, recording a test failure when the query gives
// no row.
std::string stored_text(TestApp& t, const std::string& query) {
    return t.state->with([&](db::Connection& conn) {
        db::Statement stmt(conn, query);
        EXPECT_TRUE(stmt.step()) << query;
        return stmt.raw_text(0);
    });
}

}  // namespace

// The table sets both timestamps, so they are copied from the read row before the whole record is
// compared. A missing id gives nullopt rather than an error.
TEST(TrackTable, RecordRoundTripsThroughTheTableAndFindMissesWithoutError) {
    TestApp t;
    db::MusicTrack in = cloud_track("cloud:42");
    db::upsert_track(*t.state, in);
    auto out = db::find_track_by_id(*t.state, "cloud:42");
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->created_at.empty());
    // Compares lengths only: updated_at has the 19-character "YYYY-MM-DD HH:MM:SS" form, whatever
    // the clock says.
    EXPECT_EQ(out->updated_at.size(), std::string("2024-01-01 00:00:00").size());
    in.created_at = out->created_at;
    in.updated_at = out->updated_at;
    EXPECT_EQ(*out, in);
    EXPECT_EQ(db::find_track_by_id(*t.state, "cloud:43"), std::nullopt);
}

// Unset optionals are written as null, the bare local track reads isAvailable true and isFavorited
// false, and duration is a JSON integer.
TEST(TrackTable, JsonHasTheEighteenKeysInOrderWithNullsAndTypedValues) {
    db::MusicTrack t = local_track("/m/a.mp3");
    t.created_at = "2024-01-02 03:04:05";
    t.updated_at = "2024-01-02 03:04:06";
    EXPECT_EQ(services::track_to_json(t).dump(),
              R"({"id":"local:/m/a.mp3","source":"local","remoteId":null,"libraryId":"library:/m","title":"t",)"
              R"("artistName":null,"album":null,"duration":null,"coverUrl":null,"lyric":null,"lyricUrl":null,)"
              R"("audioUrl":null,"localPath":"/m/a.mp3","fileHash":null,"isAvailable":true,"isFavorited":false,)"
              R"("createdAt":"2024-01-02 03:04:05","updatedAt":"2024-01-02 03:04:06"})");
    db::MusicTrack c = cloud_track("cloud:1");
    const auto j = services::track_to_json(c);
    EXPECT_TRUE(j["duration"].is_number_integer());
    EXPECT_EQ(j["duration"], 215);
}

// The second write sets only a few fields, and every omitted optional reads back as nullopt, so
// the row is replaced rather than merged. created_at keeps its 2020 value while updated_at is
// stamped again.
TEST(TrackTable, RewriteKeepsCreatedAtAndReplacesTheOtherColumns) {
    TestApp t;
    db::upsert_track(*t.state, cloud_track("cloud:42"));
    sql(t, "UPDATE music_tracks SET created_at = '2020-01-01 00:00:00', updated_at = '2020-01-01 00:00:00'");
    db::MusicTrack second;
    second.id = "cloud:42";
    second.source = "cloud";
    second.title = "Renamed";
    second.is_available = false;
    db::upsert_track(*t.state, second);
    auto out = db::find_track_by_id(*t.state, "cloud:42");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->created_at, "2020-01-01 00:00:00");
    EXPECT_NE(out->updated_at, "2020-01-01 00:00:00");
    EXPECT_EQ(out->title, "Renamed");
    EXPECT_EQ(out->remote_id, std::nullopt);
    EXPECT_EQ(out->artist_name, std::nullopt);
    EXPECT_EQ(out->duration, std::nullopt);
    EXPECT_EQ(out->audio_url, std::nullopt);
    EXPECT_FALSE(out->is_available);
}

// Two fields survive a full rewrite: a local track's favourite when a rescan writes false, and a
// cloud track's cached local_path when the new write has none. A cloud track's favourite follows
// the new write, so false replaces true.
TEST(TrackTable, RewriteKeepsALocalFavouriteAndACachedFileButNotAnOnlineFavourite) {
    TestApp t;
    db::upsert_track(*t.state, local_track("/m/a.mp3"));
    sql(t, "UPDATE music_tracks SET is_favorited = 1");
    db::upsert_track(*t.state, local_track("/m/a.mp3"));  // a rescan writes false
    EXPECT_TRUE(db::find_track_by_id(*t.state, "local:/m/a.mp3")->is_favorited);

    db::MusicTrack cached = cloud_track("cloud:7");
    cached.local_path = "/cache/7.mp3";
    cached.is_favorited = true;
    db::upsert_track(*t.state, cached);
    db::MusicTrack again = cloud_track("cloud:7");  // prepared again: no file, service says no
    db::upsert_track(*t.state, again);
    auto out = db::find_track_by_id(*t.state, "cloud:7");
    EXPECT_EQ(out->local_path, "/cache/7.mp3");
    EXPECT_FALSE(out->is_favorited);
    EXPECT_EQ(out->file_hash, std::nullopt);
}

// local_path is unique across rows. A cloud row naming the local track's path fails with a
// Database AppError whose detail mentions UNIQUE, and no row is left under the new id.
TEST(TrackTable, TwoIdsWithOnePathCannotBothBeStored) {
    TestApp t;
    db::upsert_track(*t.state, local_track("/m/a.mp3"));
    db::MusicTrack other = cloud_track("cloud:1");
    other.local_path = "/m/a.mp3";
    try {
        db::upsert_track(*t.state, other);
        FAIL() << "a second row with the same local_path was stored";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Database);
        EXPECT_NE(e.detail().find("UNIQUE"), std::string::npos) << e.detail();
    }
    EXPECT_FALSE(db::find_track_by_id(*t.state, "cloud:1"));
}

namespace {
// remote_id text to write, and the text it should read back as.
struct RemoteIdCase {
    std::string written;
    std::string read_back;
};
class RemoteIdAffinity : public testing::TestWithParam<RemoteIdCase> {};
}  // namespace

// The integer affinity of remote_id stores text that reads as an integer as an integer, which then
// reads back in canonical form.
TEST_P(RemoteIdAffinity, ReadsBackAsTheIntegerColumnStoredIt) {
    TestApp t;
    db::MusicTrack in = cloud_track("cloud:x");
    in.remote_id = GetParam().written;
    db::upsert_track(*t.state, in);
    EXPECT_EQ(db::find_track_by_id(*t.state, "cloud:x")->remote_id, GetParam().read_back);
}

// "0123", " 12" and "12.0" come back as 123, 12 and 12, and "abc" stays text. A 30-digit number
// overflows a 64-bit integer, so SQLite stores it as a real, which reads back as empty text.
INSTANTIATE_TEST_SUITE_P(Texts, RemoteIdAffinity,
                         testing::Values(RemoteIdCase{"123", "123"}, RemoteIdCase{"0123", "123"},
                                         RemoteIdCase{" 12", "12"}, RemoteIdCase{"12.0", "12"},
                                         RemoteIdCase{"abc", "abc"},
                                         RemoteIdCase{"123456789012345678901234567890", ""}));

namespace {
// An SQL UPDATE that puts a value the row mapper cannot take into one row.
struct BadRowCase {
    std::string name;
    std::string update;
};
class BadRow : public testing::TestWithParam<BadRowCase> {};
}  // namespace

TEST_P(BadRow, FailsTheLookupAndTheWholeListWithADatabaseError) {
    TestApp t;
    db::upsert_track(*t.state, local_track("/m/a.mp3"));
    db::upsert_track(*t.state, local_track("/m/b.mp3"));
    // The column constraints keep such values out of a row written by the program; a foreign
    // writer could still leave them behind, so the test replaces the table with a laxer one.
    sql(t,
        "CREATE TABLE lax AS SELECT * FROM music_tracks; DROP TABLE music_tracks; "
        "ALTER TABLE lax RENAME TO music_tracks;");
    // Only b is damaged, so a must still be found after b's lookup fails.
    sql(t, GetParam().update + " WHERE id = 'local:/m/b.mp3'");
    try {
        (void)db::find_track_by_id(*t.state, "local:/m/b.mp3");
        FAIL() << "the row was mapped";
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Database);
    }
    EXPECT_TRUE(db::find_track_by_id(*t.state, "local:/m/a.mp3"));
    // The local list and a search that finds the row fail as a whole.
    for (const auto& [command, args] : {std::pair{"list_local_tracks", json::Ordered::object()},
                                        std::pair{"search_local_tracks", json::Ordered{{"keyword", "b.mp3"}}}}) {
        const auto reply = t.call(command, args);
        EXPECT_EQ(reply.kind, commands::Reply::Kind::Error) << command;
        EXPECT_NE(reply.body.find("DATABASE_ERROR"), std::string::npos) << command << ": " << reply.body;
    }
}

// Each case puts a wrongly typed value, or a null, into a column the record needs filled.
INSTANTIATE_TEST_SUITE_P(Columns, BadRow,
                         testing::Values(BadRowCase{"AvailableAsText", "UPDATE music_tracks SET is_available = 'yes'"},
                                         BadRowCase{"FavouriteNull", "UPDATE music_tracks SET is_favorited = NULL"},
                                         BadRowCase{"TitleNull", "UPDATE music_tracks SET title = NULL"},
                                         BadRowCase{"AlbumBlob", "UPDATE music_tracks SET album = x'01'"},
                                         BadRowCase{"DurationText", "UPDATE music_tracks SET duration = 'long'"},
                                         BadRowCase{"UpdatedAtNull", "UPDATE music_tracks SET updated_at = NULL"}),
                         [](const auto& info) { return info.param.name; });

// A real or a blob in remote_id reads back as empty text instead of failing; typeof confirms that
// 1.5 is really stored as a real.
TEST(TrackTable, RemoteIdOfRealOrBlobReadsAsEmptyText) {
    TestApp t;
    db::upsert_track(*t.state, cloud_track("cloud:r"));
    db::upsert_track(*t.state, cloud_track("cloud:b"));
    sql(t,
        "UPDATE music_tracks SET remote_id = 1.5 WHERE id = 'cloud:r';"
        "UPDATE music_tracks SET remote_id = x'00ff' WHERE id = 'cloud:b';");
    EXPECT_EQ(db::find_track_by_id(*t.state, "cloud:r")->remote_id, "");
    EXPECT_EQ(db::find_track_by_id(*t.state, "cloud:b")->remote_id, "");
    EXPECT_EQ(stored_text(t, "SELECT typeof(remote_id) FROM music_tracks WHERE id = 'cloud:r'"), "real");
}

// track_columns prefixes each column with the alias and a dot, so 18 dots mean 18 columns named
// once each, from id to updated_at.
TEST(TrackTable, AliasedColumnsNameEveryColumnOnce) {
    EXPECT_EQ(db::track_columns("t").substr(0, 22), "t.id, t.source, t.remo");
    EXPECT_EQ(db::track_columns("t").substr(db::track_columns("t").size() - 12), "t.updated_at");
    std::size_t dots = 0;
    for (char c : db::track_columns("q")) dots += c == '.';
    EXPECT_EQ(dots, 18u);
}

// The table's columns and the record's schema are two lists in one order: the writers take the
// keys of the one and the values of the other by position.
TEST(TrackTable, ColumnsAreTheRecordKeysInTheirOrder) {
    EXPECT_EQ(db::track_columns(), db::join_columns(records::schema_for<db::MusicTrack>().columns()));
}

// An exception thrown inside with() poisons the lock. After that a write fails with a Custom
// AppError carrying kPoisonedLock, and a read throws AppError as well.
TEST(TrackTable, PoisonedLockFailsEveryAccess) {
    TestApp t;
    EXPECT_THROW(t.state->with([](db::Connection&) -> int { throw std::logic_error("crash"); }), std::logic_error);
    try {
        db::upsert_track(*t.state, cloud_track("cloud:1"));
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Custom);
        EXPECT_EQ(e.detail(), kPoisonedLock);
    }
    EXPECT_THROW((void)db::find_track_by_id(*t.state, "cloud:1"), AppError);
}

// tracks_to_json_text must match building track_to_json objects and dumping them, for an empty
// list, two tracks and 20001 tracks. The odd track holds quotes, backslashes, tabs, control bytes,
// a lone 0xFF byte and a replacement character, so escaping and invalid UTF-8 handling must agree.
// Both results are parsed before they are compared.
TEST(TrackJsonText, WritesTheSameArrayAsTheObjectWriter) {
    quillora::db::MusicTrack plain;
    plain.id = "local:/m/a.mp3";
    plain.source = "local";
    plain.title = "晴天";
    plain.duration = 269;
    plain.local_path = "/m/a.mp3";
    plain.created_at = "2026-12-15 08:00:00";
    plain.updated_at = "2026-12-15 08:00:01";
    quillora::db::MusicTrack odd = plain;
    odd.id = "cloud:url:/a\"b\\c";
    odd.source = "cloud";
    odd.title = std::string("tab\there\nnew \x01 ctl \xFF bad ") + "\xEF\xBF\xBD";
    odd.artist_name = "周杰伦";
    odd.remote_id = "42";
    odd.duration.reset();
    odd.is_available = false;
    odd.is_favorited = true;
    std::vector<quillora::db::MusicTrack> many;  // written in pieces on several threads
    for (int i = 0; i < 20001; ++i) {
        // Indexes that divide by 3 take the odd track; appending i to the id keeps every id
        // distinct.
        many.push_back(i % 3 ? plain : odd);
        many.back().id += std::to_string(i);
    }
    for (const auto& tracks : {std::vector<quillora::db::MusicTrack>{}, std::vector{plain, odd}, many}) {
        const std::string text = services::tracks_to_json_text(tracks);
        json::Ordered objects = json::Ordered::array();
        for (const auto& track : tracks) objects.push_back(services::track_to_json(track));
        const auto expected = nlohmann::ordered_json::parse(json::dump(objects));
        EXPECT_TRUE(nlohmann::ordered_json::parse(text) == expected) << text;
    }
}

// The transaction guard: what is not committed is rolled back when the guard goes, and a
// transaction that SQLite already dropped by itself is left alone.
TEST(TransactionGuard, CommitsOnlyWhenAskedAndSurvivesSqlitesOwnRollback) {
    TestApp t;
    auto count = [&] { return stored_text(t, "SELECT count(*) FROM music_tracks"); };
    // The first guard leaves scope without a commit, so its write is rolled back and no
    // transaction stays open. The second commits, leaving one row.
    t.state->with([&](db::Connection& conn) {
        {
            db::Transaction tx(conn);
            db::TrackWriter(conn).write(cloud_track("cloud:1"));
        }
        EXPECT_FALSE(conn.in_transaction());
        db::Transaction tx(conn);
        db::TrackWriter(conn).write(cloud_track("cloud:2"));
        tx.commit();
        EXPECT_FALSE(tx.active());
    });
    EXPECT_EQ(count(), "1");
    // RAISE(ROLLBACK) makes SQLite end the whole transaction itself when cloud:4 is inserted,
    // which loses cloud:3 as well. The guard then reports inactive and its commit throws. The row
    // count stays 1, and a later plain insert still succeeds.
    sql(t,
        "CREATE TRIGGER drop_all BEFORE INSERT ON music_tracks WHEN NEW.id = 'cloud:4' "
        "BEGIN SELECT RAISE(ROLLBACK, 'gone'); END;");
    t.state->with([&](db::Connection& conn) {
        db::Transaction tx(conn);
        db::TrackWriter writer(conn);
        writer.write(cloud_track("cloud:3"));
        EXPECT_THROW(writer.write(cloud_track("cloud:4")), AppError);
        EXPECT_FALSE(tx.active());
        EXPECT_THROW(tx.commit(), AppError);
    });
    EXPECT_EQ(count(), "1");
    sql(t, "INSERT INTO music_tracks (id, source, title) VALUES ('cloud:5', 'cloud', 'after')");
    EXPECT_EQ(count(), "2");
}

// A write first tries to update the stored row in place, which touches no index; whenever an
// indexed column changes, the full upsert must run instead, so every index keeps matching the row.
TEST(TrackWriter, RewritesKeepEveryIndexInStepWithTheRow) {
    TestApp t;
    // Forces each lookup through the named index, so a stale index entry would show up as a wrong
    // or missing id. group_concat over no rows gives NULL, which is read as empty.
    auto by_index = [&](std::string_view index, std::string_view where) {
        return t.state->with([&](db::Connection& conn) {
            db::Statement stmt(conn, "SELECT group_concat(id) FROM music_tracks INDEXED BY " + std::string(index) +
                                         " WHERE " + std::string(where));
            stmt.step();
            return stmt.type(0) == db::ColumnType::Null ? std::string() : stmt.raw_text(0);
        });
    };
    db::MusicTrack a = local_track("/m/a.mp3");
    db::upsert_track(*t.state, a);
    // Backdating updated_at and then writing the same record shows that the in-place path still
    // stamps the row again.
    sql(t, "UPDATE music_tracks SET updated_at = '2000-01-01 00:00:00'");
    db::upsert_track(*t.state, a);  // unchanged: stamped in place
    EXPECT_NE(stored_text(t, "SELECT updated_at FROM music_tracks"), "2000-01-01 00:00:00");

    a.title = "renamed";
    a.library_id = "library:/other";
    db::upsert_track(*t.state, a);
    EXPECT_EQ(by_index("idx_music_tracks_title", "title = 'renamed'"), a.id);
    EXPECT_EQ(by_index("idx_music_tracks_title", "title = 't'"), "");
    EXPECT_EQ(by_index("idx_music_tracks_library_id", "library_id = 'library:/other'"), a.id);

    db::MusicTrack moved = a;
    moved.local_path = "/m/b.mp3";
    db::upsert_track(*t.state, moved);
    EXPECT_EQ(by_index("idx_music_tracks_local_path", "local_path = '/m/b.mp3'"), a.id);
    EXPECT_EQ(by_index("idx_music_tracks_local_path", "local_path = '/m/a.mp3'"), "");

    // "0123" and "123" store the same integer, so the second write changes no indexed value. "124"
    // does change it, and the index must then find the row by the new number.
    db::MusicTrack song = cloud_track("cloud:7");
    song.remote_id = "0123";
    db::upsert_track(*t.state, song);
    song.remote_id = "123";  // the same stored number
    db::upsert_track(*t.state, song);
    song.remote_id = "124";
    db::upsert_track(*t.state, song);
    EXPECT_EQ(by_index("idx_music_tracks_remote_id", "remote_id = 124"), "cloud:7");
    // integrity_check answers "ok" only when every index matches its table.
    EXPECT_EQ(stored_text(t, "PRAGMA integrity_check"), "ok");
}
