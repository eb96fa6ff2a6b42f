/*
 * Exercises the play-queue commands end to end through a TestApp: save_play_queue,
 * save_player_snapshot, load_play_queue and store_cloud_tracks. Each test starts from a fresh,
 * empty TestApp and seeds tracks with upsert_track. It then sends JSON arguments through call_raw
 * or call and checks the reply, together with either the reloaded queue or the raw rows read back
 * over the app's connection. Parameterised tables cover how inputs are read and refused, how a
 * stored snapshot is clamped and trimmed, which play modes are taken, and how odd stored numbers
 * are read. Refused or failed saves are checked to leave the queue and snapshot from the previous
 * save.
 */
#include <gtest/gtest.h>

#include "database/queue_table.hpp"
#include "database/record_rows.hpp"
#include "database/track_table.hpp"
#include "services/records/track_records.hpp"
#include "support/test_app.hpp"

using namespace quillora;
using commands::Reply;
using quillora::testing_support::TestApp;

namespace {

// Runs one or more SQL statements on the app's connection; tests use it to plant triggers or
// rewrite rows into states the commands never write.
void sql(TestApp& t, const std::string& text) {
    t.state->with([&](db::Connection& conn) { conn.execute_batch(text); });
}

// Joins the first column of every result row with commas, so no rows give an empty string and rows
// c, a, b give "c,a,b". raw_text reads the column as text, so numbers come back as SQLite prints
// them.
std::string query_text(TestApp& t, const std::string& query) {
    return t.state->with([&](db::Connection& conn) {
        db::Statement stmt(conn, query);
        std::string out;
        while (stmt.step()) {
            if (!out.empty()) out += ",";
            out += stmt.raw_text(0);
        }
        return out;
    });
}

// Stores a minimal local track for each id, titled "title of " plus the id, so queue entries
// naming these ids resolve to tracks on load.
void add_tracks(TestApp& t, std::initializer_list<const char*> ids) {
    for (const char* id : ids) {
        db::MusicTrack r;
        r.id = id;
        r.source = "local";
        r.title = std::string("title of ") + id;
        db::upsert_track(*t.state, r);
    }
}

// save_play_queue with the argument `input` given as JSON text, so that duplicate keys and exact
// numbers reach the reader as sent.
Reply save(TestApp& t, const std::string& input) {
    return t.call_raw("save_play_queue", json::parse(R"({"input":)" + input + "}"));
}

// save_player_snapshot, the same way: the snapshot alone, the stored queue left as it is.
Reply save_snapshot(TestApp& t, const std::string& snapshot) {
    return t.call_raw("save_player_snapshot", json::parse(R"({"input":)" + snapshot + "}"));
}

// Builds the two-key object save_play_queue reads, splicing both parts in as JSON text;
// input("[]", kSnapshot) gives {"queueTrackIds":[],"snapshot":{...}}.
std::string input(const std::string& ids, const std::string& snapshot) {
    return R"({"queueTrackIds":)" + ids + R"(,"snapshot":)" + snapshot + "}";
}

// A valid snapshot in sequence mode on track a. Several tests save it first and later check that
// playMode is still "sequence", which proves a refused save changed nothing.
const std::string kSnapshot =
    R"({"currentTrackId":"a","currentIndex":0,"playMode":"sequence","volume":0.5,"currentTime":1})";

// Collects the id of each loaded queue entry in order; entries the load dropped do not appear.
std::vector<std::string> queue_ids(const json::Ordered& loaded) {
    std::vector<std::string> out;
    for (const auto& track : loaded["queue"]) out.push_back(track["id"]);
    return out;
}

}  // namespace

namespace {
// One row of a parse table: the input text, plus the refusal text expected after the command's own
// prefix.
struct InputCase {
    std::string name;
    std::string input;
    std::string refusal;  ///< empty: accepted
};
class SaveInput : public testing::TestWithParam<InputCase> {};
}  // namespace

// An accepted input answers Ok with the body null. A refused one answers Refused with the prefixed
// message and must leave no snapshot, since the app started empty.
TEST_P(SaveInput, IsReadByTheRecordRules) {
    TestApp t;
    const Reply r = save(t, GetParam().input);
    if (GetParam().refusal.empty()) {
        EXPECT_EQ(r.kind, Reply::Kind::Ok) << r.body;
        EXPECT_EQ(r.body, "null");
        return;
    }
    EXPECT_EQ(r.kind, Reply::Kind::Refused);
    EXPECT_EQ(r.body, "invalid args `input` for command `save_play_queue`: " + GetParam().refusal);
    EXPECT_TRUE(t.ok("load_play_queue")["snapshot"].is_null());
}

// The reader takes an object or a positional array [[ids],[trackId,index,mode,volume,time]],
// ignores unknown keys and treats a missing currentTrackId as absent. It refuses nulls, wrong
// types, duplicate keys, fractional or textual numbers and a snapshot array with four elements
// instead of five.
INSTANTIATE_TEST_SUITE_P(
    Table, SaveInput,
    testing::Values(
        InputCase{"Object", input(R"(["a"])", kSnapshot), ""},
        InputCase{"ArraysByPosition", R"([["a"],[null,0,"shuffle",1,2]])", ""},
        InputCase{"CurrentTrackIdMissing",
                  input("[]", R"({"currentIndex":-1,"playMode":"sequence","volume":1,"currentTime":0})"), ""},
        InputCase{"UnknownKeysIgnored", R"({"queueTrackIds":[],"extra":{"x":1},"snapshot":)" + kSnapshot + "}", ""},
        InputCase{"QueueMissing", R"({"snapshot":)" + kSnapshot + "}", "missing field `queueTrackIds`"},
        InputCase{"SnapshotMissing", R"({"queueTrackIds":[]})", "missing field `snapshot`"},
        InputCase{"InputNull", "null", "invalid type: null, expected struct SavePlayQueueInput"},
        InputCase{"QueueNull", input("null", kSnapshot), "invalid type: null, expected a sequence"},
        InputCase{"QueueOfNumbers", input("[1]", kSnapshot), "invalid type: integer `1`, expected a string"},
        InputCase{"KeyTwice", R"({"queueTrackIds":[],"queueTrackIds":[],"snapshot":)" + kSnapshot + "}",
                  "duplicate field `queueTrackIds`"},
        InputCase{
            "SnapshotKeyTwice",
            input("[]", R"({"currentIndex":0,"playMode":"sequence","playMode":"shuffle","volume":1,"currentTime":0})"),
            "duplicate field `playMode`"},
        InputCase{"IndexFraction",
                  input("[]", R"({"currentIndex":1.5,"playMode":"sequence","volume":1,"currentTime":0})"),
                  "invalid type: floating point `1.5`, expected i64"},
        InputCase{"IndexText", input("[]", R"({"currentIndex":"1","playMode":"sequence","volume":1,"currentTime":0})"),
                  "invalid type: string \"1\", expected i64"},
        InputCase{"VolumeText", input("[]", R"({"currentIndex":1,"playMode":"sequence","volume":"1","currentTime":0})"),
                  "invalid type: string \"1\", expected f64"},
        InputCase{"TimeMissing", input("[]", R"({"currentIndex":1,"playMode":"sequence","volume":1})"),
                  "missing field `currentTime`"},
        InputCase{"ModeNull", input("[]", R"({"currentIndex":1,"playMode":null,"volume":1,"currentTime":0})"),
                  "invalid type: null, expected a string"},
        InputCase{"SnapshotTooShort", R"([[],[null,0,"shuffle",1]])",
                  "invalid length 4, expected struct MusicPlayerSnapshotInput with 5 elements"}),
    [](const auto& info) { return info.param.name; });

// With no arguments at all, the call is refused before the input is read, and the message comes
// from the IPC layer's missing-key check.
TEST(SaveInputMissing, RefusedByTheIpcLayer) {
    TestApp t;
    EXPECT_EQ(t.call("save_play_queue").body,
              "invalid args `input` for command `save_play_queue`: command save_play_queue missing required key input");
}

// With nothing saved, the answer is an empty queue and a null snapshot, in that key order.
TEST(PlayQueue, LoadBeforeAnySaveIsEmpty) {
    TestApp t;
    EXPECT_EQ(t.ok("load_play_queue").dump(), R"({"queue":[],"snapshot":null})");
}

// The save keeps every given id, including "page:tmp" (no track) and the untrimmed " b", at
// positions 0 to 4. The load then resolves only ids that have a stored track, so the queue reads
// c, a, c. currentIndex 99 is kept even though it points past the queue.
TEST(PlayQueue, RoundTripKeepsOrderAndDuplicatesAndDropsUnknownIds) {
    TestApp t;
    add_tracks(t, {"a", "b", "c"});
    ASSERT_EQ(
        save(
            t,
            input(
                R"(["c","page:tmp","a","c"," b"])",
                R"({"currentTrackId":"a","currentIndex":99,"playMode":"repeat_one","volume":0.75,"currentTime":12.5})"))
            .kind,
        Reply::Kind::Ok);
    // Positions are the entries' indexes in the sent array, duplicates included.
    EXPECT_EQ(query_text(t, "SELECT track_id || '@' || position FROM music_play_queue ORDER BY position"),
              "c@0,page:tmp@1,a@2,c@3, b@4");
    const json::Ordered loaded = t.ok("load_play_queue");
    EXPECT_EQ(queue_ids(loaded), (std::vector<std::string>{"c", "a", "c"}));
    EXPECT_EQ(loaded["queue"][0]["title"], "title of c");
    // 18 is the key count of a track's JSON form, so each queue entry carries the full track
    // record.
    EXPECT_EQ(loaded["queue"][0].size(), 18u);
    const json::Ordered& s = loaded["snapshot"];
    std::vector<std::string> keys;
    // items() follows insertion order in the ordered JSON, so this checks the snapshot's key
    // order, with updatedAt last.
    for (const auto& [k, v] : s.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"currentTrackId", "currentIndex", "playMode", "volume", "currentTime",
                                              "updatedAt"}));
    EXPECT_EQ(s["currentTrackId"], "a");
    EXPECT_EQ(s["currentIndex"], 99);
    EXPECT_EQ(s["playMode"], "repeat_one");
    EXPECT_EQ(s["volume"], 0.75);
    EXPECT_EQ(s["currentTime"], 12.5);
    EXPECT_TRUE(s["updatedAt"].is_string());
}

// Saving an empty queue after a two-entry one deletes the stored rows, yet the snapshot is still
// replaced. Only one snapshot row exists afterwards, and currentTrackId, left out of the input,
// loads as null.
TEST(PlayQueue, EmptyQueueEmptiesTheStoredQueueAndStillWritesTheSnapshot) {
    TestApp t;
    add_tracks(t, {"a"});
    save(t, input(R"(["a","a"])", kSnapshot));
    ASSERT_EQ(save(t, input("[]", R"({"currentIndex":-1,"playMode":"shuffle","volume":0.1,"currentTime":0})")).kind,
              Reply::Kind::Ok);
    const json::Ordered loaded = t.ok("load_play_queue");
    EXPECT_TRUE(loaded["queue"].empty());
    EXPECT_EQ(loaded["snapshot"]["playMode"], "shuffle");
    EXPECT_TRUE(loaded["snapshot"]["currentTrackId"].is_null());
    EXPECT_EQ(query_text(t, "SELECT count(*) FROM music_player_snapshot"), "1");
}

namespace {
// One snapshot input and the stored row expected from it.
struct TidyCase {
    std::string name;
    std::string snapshot;
    std::string stored;  ///< current_track_id|current_index|volume|current_time as SQLite prints them
};
class SnapshotTidy : public testing::TestWithParam<TidyCase> {};
}  // namespace

// Both saves store the snapshot the same way, with the queue or without it.
TEST_P(SnapshotTidy, IsStoredTidiedWithTheQueueOrAlone) {
    // Each pass uses a fresh TestApp, so both commands are compared from the same empty start.
    for (const bool alone : {false, true}) {
        SCOPED_TRACE(alone ? "save_player_snapshot" : "save_play_queue");
        TestApp t;
        const Reply r = alone ? save_snapshot(t, GetParam().snapshot) : save(t, input("[]", GetParam().snapshot));
        ASSERT_EQ(r.kind, Reply::Kind::Ok) << r.body;
        // typeof shows that volume and current_time are stored as reals even when sent as
        // integers, and ifnull prints a NULL track id as the text NULL. current_time is qualified
        // with the table because, bare, it is SQLite's keyword for the clock time.
        EXPECT_EQ(query_text(t,
                             "SELECT ifnull(current_track_id, 'NULL') || '|' || current_index || '|' || volume || '|' "
                             "|| music_player_snapshot.current_time || '|' || typeof(volume) || "
                             "typeof(music_player_snapshot.current_time) FROM music_player_snapshot"),
                  GetParam().stored);
    }
}

// Volume is clamped to 0..1 (1.5 gives 1.0, -0.2 gives 0.0) and a negative time becomes 0.0. The
// index is not checked against the queue. A blank track id becomes NULL and a padded one is
// trimmed. SQLite prints the real 1e-7 as 1.0e-07.
INSTANTIATE_TEST_SUITE_P(
    Values, SnapshotTidy,
    testing::Values(
        TidyCase{"VolumeAboveOne", R"({"currentIndex":0,"playMode":"sequence","volume":1.5,"currentTime":0})",
                 "NULL|0|1.0|0.0|realreal"},
        TidyCase{"VolumeBelowZero", R"({"currentIndex":0,"playMode":"sequence","volume":-0.2,"currentTime":0})",
                 "NULL|0|0.0|0.0|realreal"},
        TidyCase{"NegativeTime", R"({"currentIndex":0,"playMode":"sequence","volume":0.3,"currentTime":-3})",
                 "NULL|0|0.3|0.0|realreal"},
        TidyCase{"IndexPastTheQueue", R"({"currentIndex":99,"playMode":"sequence","volume":1,"currentTime":7})",
                 "NULL|99|1.0|7.0|realreal"},
        TidyCase{"BlankTrackId",
                 R"({"currentTrackId":" \t ","currentIndex":0,"playMode":"sequence","volume":1,"currentTime":0})",
                 "NULL|0|1.0|0.0|realreal"},
        TidyCase{"TrackIdTrimmed",
                 R"({"currentTrackId":" a ","currentIndex":0,"playMode":"sequence","volume":1,"currentTime":0})",
                 "a|0|1.0|0.0|realreal"},
        TidyCase{"TinyTime", R"({"currentIndex":0,"playMode":"sequence","volume":1,"currentTime":1e-7})",
                 "NULL|0|1.0|1.0e-07|realreal"}),
    [](const auto& info) { return info.param.name; });

namespace {
// Each case pairs a play-mode text with whether a save should accept it.
class PlayModes : public testing::TestWithParam<std::pair<std::string, bool>> {};
}  // namespace

// A queue of a and a sequence snapshot are stored first, so a refused mode can be seen to keep
// both. A refused mode answers an INVALID_INPUT error naming the mode. Matching is exact, so a
// different case, spaces, a hyphen and the empty text are all refused.
TEST_P(PlayModes, OnlyTheFourExactNamesAreTaken) {
    TestApp t;
    const auto& [mode, accepted] = GetParam();
    add_tracks(t, {"a"});
    save(t, input(R"(["a"])", kSnapshot));
    // Building the snapshot as JSON and dumping it quotes the mode correctly, even when the mode
    // is empty or has spaces.
    json::Ordered snapshot = {{"currentIndex", 0}, {"playMode", mode}, {"volume", 1}, {"currentTime", 0}};
    const Reply r = save(t, input("[]", snapshot.dump()));
    if (accepted) {
        EXPECT_EQ(r.kind, Reply::Kind::Ok) << r.body;
        EXPECT_EQ(t.ok("load_play_queue")["snapshot"]["playMode"], mode);
        return;
    }
    // The expected body is made by dumping an ordered object, so its key order, code first,
    // matches the reply.
    json::Ordered error = {{"code", "INVALID_INPUT"}, {"message", "参数无效: unsupported play mode: " + mode}};
    EXPECT_EQ(r.body, error.dump());
    const json::Ordered loaded = t.ok("load_play_queue");
    // The queue was not emptied, so a bad mode refuses the whole save, queue included.
    EXPECT_EQ(queue_ids(loaded), (std::vector<std::string>{"a"}));
    EXPECT_EQ(loaded["snapshot"]["playMode"], "sequence");
}

// No name generator is passed, so gtest numbers these cases by position.
INSTANTIATE_TEST_SUITE_P(
    Modes, PlayModes,
    testing::Values(std::pair<std::string, bool>{"sequence", true}, std::pair<std::string, bool>{"repeat_one", true},
                    std::pair<std::string, bool>{"repeat_all", true}, std::pair<std::string, bool>{"shuffle", true},
                    std::pair<std::string, bool>{"Shuffle", false}, std::pair<std::string, bool>{" shuffle", false},
                    std::pair<std::string, bool>{"shuffle ", false}, std::pair<std::string, bool>{"repeat-one", false},
                    std::pair<std::string, bool>{"", false}));

// ---- the snapshot alone -------------------------------------------------------------------

// A save of the position while the queue is unchanged: the snapshot is replaced, the queue's rows
// are not written again (their own ids, which every rewrite renews, stay), the queue loads as it
// did before, and the snapshot as it would have after a save of both. The tracks' own times come
// from the clock, so the queue is compared with the same application's load, never another's.
TEST(PlayerSnapshot, ReplacesTheSnapshotAndLeavesTheQueueRowsAsTheyAre) {
    TestApp t;
    add_tracks(t, {"a", "b"});
    // The queue holds an id with no track ("gone") and a repeated b, so the comparison also covers
    // entries the load drops.
    ASSERT_EQ(save(t, input(R"(["b","gone","a","b"])", kSnapshot)).kind, Reply::Kind::Ok);
    // Reading row ids as well as positions exposes any delete and reinsert of the queue, even one
    // that restores the same ids and positions.
    const std::string rows = "SELECT id || ':' || track_id || '@' || position FROM music_play_queue ORDER BY id";
    const std::string before = query_text(t, rows);
    const json::Ordered loaded_before = t.ok("load_play_queue");
    const std::string moved =
        R"({"currentTrackId":"a","currentIndex":2,"playMode":"repeat_all","volume":0.25,"currentTime":95.5})";
    const Reply r = save_snapshot(t, moved);
    ASSERT_EQ(r.kind, Reply::Kind::Ok) << r.body;
    EXPECT_EQ(r.body, "null");
    EXPECT_EQ(query_text(t, rows), before);

    const json::Ordered alone = t.ok("load_play_queue");
    // A second app saves the same queue with the moved snapshot in one call; its load is the
    // expected result.
    TestApp both;
    add_tracks(both, {"a", "b"});
    ASSERT_EQ(save(both, input(R"(["b","gone","a","b"])", moved)).kind, Reply::Kind::Ok);
    json::Ordered expected = both.ok("load_play_queue");
    // updatedAt is a clock-stamped text, so it is copied across before the snapshots are compared.
    expected["snapshot"]["updatedAt"] = alone["snapshot"]["updatedAt"];
    EXPECT_EQ(alone["queue"], loaded_before["queue"]);
    EXPECT_EQ(alone["snapshot"], expected["snapshot"]);
    EXPECT_EQ(alone.size(), expected.size());
    EXPECT_EQ(queue_ids(alone), (std::vector<std::string>{"b", "a", "b"}));
    EXPECT_EQ(alone["snapshot"]["currentTime"], 95.5);
    EXPECT_TRUE(alone["snapshot"]["updatedAt"].is_string());
}

// A snapshot can be stored while no queue row exists; the load then answers an empty queue next to
// it.
TEST(PlayerSnapshot, BeforeAnyQueueIsSavedLoadsWithAnEmptyQueue) {
    TestApp t;
    ASSERT_EQ(save_snapshot(t, kSnapshot).kind, Reply::Kind::Ok);
    const json::Ordered loaded = t.ok("load_play_queue");
    EXPECT_TRUE(loaded["queue"].empty());
    EXPECT_EQ(loaded["snapshot"]["currentTrackId"], "a");
    EXPECT_EQ(loaded["snapshot"]["volume"], 0.5);
}

namespace {
// Reuses InputCase, but here refusal is the whole reply body rather than a suffix.
class SnapshotAloneRefused : public testing::TestWithParam<InputCase> {};
}  // namespace

// What is refused writes nothing: the queue and the snapshot stay those of the last save.
TEST_P(SnapshotAloneRefused, LeavesQueueAndSnapshot) {
    TestApp t;
    add_tracks(t, {"a"});
    // A saved queue and snapshot give a stored state that the refused call must leave unchanged.
    ASSERT_EQ(save(t, input(R"(["a"])", kSnapshot)).kind, Reply::Kind::Ok);
    const std::string stored = query_text(t, "SELECT play_mode || '|' || volume FROM music_player_snapshot");
    const Reply r = save_snapshot(t, GetParam().input);
    // Only non-Ok is required, because the cases mix a parse refusal with an INVALID_INPUT error
    // body.
    EXPECT_NE(r.kind, Reply::Kind::Ok);
    EXPECT_EQ(r.body, GetParam().refusal);
    EXPECT_EQ(query_text(t, "SELECT play_mode || '|' || volume FROM music_player_snapshot"), stored);
    EXPECT_EQ(queue_ids(t.ok("load_play_queue")), (std::vector<std::string>{"a"}));
}

// WholeQueueInput sends save_play_queue's wrapper to the snapshot command. That reader expects the
// snapshot keys at the top level, so it reports currentIndex missing.
INSTANTIATE_TEST_SUITE_P(
    Table, SnapshotAloneRefused,
    testing::Values(InputCase{"ModeOutsideTheFour",
                              R"({"currentIndex":0,"playMode":"Shuffle","volume":0.1,"currentTime":0})",
                              R"({"code":"INVALID_INPUT","message":"参数无效: unsupported play mode: Shuffle"})"},
                    InputCase{"TimeMissing", R"({"currentIndex":0,"playMode":"shuffle","volume":0.1})",
                              "invalid args `input` for command `save_player_snapshot`: missing field `currentTime`"},
                    InputCase{"WholeQueueInput", input(R"(["a"])", kSnapshot),
                              "invalid args `input` for command `save_player_snapshot`: missing field `currentIndex`"}),
    [](const auto& info) { return info.param.name; });

// The trigger aborts any update of the snapshot row, so the second save must update the existing
// row. It answers DATABASE_ERROR with the trigger's text, and the old sequence snapshot still
// loads. Once the trigger is dropped, saves succeed again.
TEST(PlayerSnapshot, AFailedWriteKeepsTheStoredSnapshot) {
    TestApp t;
    save_snapshot(t, kSnapshot);
    sql(t,
        "CREATE TRIGGER no_snapshot BEFORE UPDATE ON music_player_snapshot BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const Reply r = save_snapshot(t, R"({"currentIndex":3,"playMode":"shuffle","volume":1,"currentTime":9})");
    EXPECT_EQ(r.body, R"({"code":"DATABASE_ERROR","message":"数据库错误: refused"})");
    EXPECT_EQ(t.ok("load_play_queue")["snapshot"]["playMode"], "sequence");
    sql(t, "DROP TRIGGER no_snapshot");
    EXPECT_EQ(save_snapshot(t, kSnapshot).kind, Reply::Kind::Ok);
}

// When the snapshot update aborts, whatever part of the save ran before it is undone. The queue
// stays the single a instead of b, b, which shows the queue and snapshot are written in one
// transaction.
TEST(PlayQueue, FailedSaveRollsBackQueueAndSnapshot) {
    TestApp t;
    add_tracks(t, {"a", "b"});
    save(t, input(R"(["a"])", kSnapshot));
    sql(t,
        "CREATE TRIGGER no_snapshot BEFORE UPDATE ON music_player_snapshot BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const Reply r =
        save(t, input(R"(["b","b"])", R"({"currentIndex":1,"playMode":"shuffle","volume":1,"currentTime":0})"));
    EXPECT_EQ(r.body, R"({"code":"DATABASE_ERROR","message":"数据库错误: refused"})");
    const json::Ordered loaded = t.ok("load_play_queue");
    EXPECT_EQ(queue_ids(loaded), (std::vector<std::string>{"a"}));
    EXPECT_EQ(loaded["snapshot"]["playMode"], "sequence");
    sql(t, "DROP TRIGGER no_snapshot");
    EXPECT_EQ(save(t, input(R"(["b"])", kSnapshot)).kind, Reply::Kind::Ok);  // no transaction left open
}

namespace {
// Stored volume and time as SQL expressions, and the numbers the load should read from them.
struct LenientCase {
    std::string name;
    std::string volume;
    std::string time;
    double volume_read;
    double time_read;
};
class LenientNumbers : public testing::TestWithParam<LenientCase> {};
}  // namespace

// The row is overwritten with raw SQL so that values of any storage class reach the loader, which
// must read them without failing.
TEST_P(LenientNumbers, StoredValuesOfAnyTypeAreReadOrDefaulted) {
    TestApp t;
    save(t, input("[]", kSnapshot));
    sql(t, "UPDATE music_player_snapshot SET volume = " + GetParam().volume + ", current_time = " + GetParam().time);
    const json::Ordered s = t.ok("load_play_queue")["snapshot"];
    EXPECT_EQ(s["volume"].get<double>(), GetParam().volume_read);
    EXPECT_EQ(s["currentTime"].get<double>(), GetParam().time_read);
}

// Integers and reals read as they are. Text that SQLite turns into a number, such as '0.5', reads
// as that number. '7.25x', other text and blobs fall back to 0.8 for volume and 0 for time.
INSTANTIATE_TEST_SUITE_P(
    Stored, LenientNumbers,
    testing::Values(LenientCase{"Integers", "1", "30", 1, 30}, LenientCase{"Reals", "0.25", "2.5", 0.25, 2.5},
                    LenientCase{"NumericTextBecomesReal", "CAST('0.5' AS TEXT) || ''", "'7.25x'", 0.5, 0},
                    LenientCase{"OtherTexts", "'loud'", "'later'", 0.8, 0},
                    LenientCase{"Blobs", "x'01'", "x'02'", 0.8, 0}),
    [](const auto& info) { return info.param.name; });

// plain_decimal writes the shortest digits that give back the same double and never uses an
// exponent: 1.0 gives 1, 1e-7 gives 0.0000001, and 1e21 gives a 1 followed by 21 zeros.
TEST(PlayQueue, PlainDecimalIsShortestWithoutExponent) {
    EXPECT_EQ(db::plain_decimal(12.5), "12.5");
    EXPECT_EQ(db::plain_decimal(1.0), "1");
    EXPECT_EQ(db::plain_decimal(0.1), "0.1");
    EXPECT_EQ(db::plain_decimal(1e-7), "0.0000001");
    EXPECT_EQ(db::plain_decimal(1e21), "1000000000000000000000");
}

// The page loads the queue at every start: a save longer than the cap is refused whole (the stored
// queue stays), one at the cap is kept, and a longer queue that an older version stored loads only
// its first entries.
TEST(PlayQueueLength, IsCappedOnSaveAndOnLoad) {
    TestApp t;
    add_tracks(t, {"a"});
    // The over-cap message below names 100001 and 100000, so the cap is 100000 entries.
    const std::size_t cap = db::kMaxQueueEntries;
    // Builds a JSON array of n copies of "a", with a comma before every element but the first; n
    // of 2 gives ["a","a"].
    const auto ids = [](std::size_t n) {
        std::string out = "[";
        for (std::size_t i = 0; i < n; ++i) out += i ? R"(,"a")" : R"("a")";
        return out + "]";
    };
    // A stored two-entry queue that the refused save must leave in place.
    ASSERT_EQ(save(t, input(R"(["a","a"])", kSnapshot)).kind, Reply::Kind::Ok);
    const Reply over = save(t, input(ids(cap + 1), kSnapshot));
    // Too long a queue is an Error reply rather than a parse refusal, and its message names both
    // the sent count and the cap.
    EXPECT_EQ(over.kind, Reply::Kind::Error);
    EXPECT_EQ(json::Ordered::parse(over.body)["message"],
              "参数无效: play queue too long: 100001 entries, at most 100000");
    EXPECT_EQ(queue_ids(t.ok("load_play_queue")).size(), 2u);

    ASSERT_EQ(save(t, input(ids(cap), kSnapshot)).kind, Reply::Kind::Ok);
    EXPECT_EQ(queue_ids(t.ok("load_play_queue")).size(), cap);

    // Copying every row with positions shifted by 100000 doubles the table to 200000 rows, more
    // than any save allows. The load still returns only cap entries, with the snapshot alongside.
    sql(t,
        "INSERT INTO music_play_queue (track_id, position) SELECT track_id, position + 100000 FROM "
        "music_play_queue");
    EXPECT_EQ(query_text(t, "SELECT COUNT(*) FROM music_play_queue"), "200000");
    const json::Ordered loaded = t.ok("load_play_queue");
    EXPECT_EQ(loaded["queue"].size(), cap);
    EXPECT_EQ(loaded["snapshot"]["playMode"], "sequence");
}

// The answer is written as text; it reads as the records' JSON would.
TEST(PlayQueueAnswer, IsTheTracksAndTheSnapshotAsJson) {
    TestApp t;
    add_tracks(t, {"a", "b"});
    ASSERT_EQ(save(t, input(R"(["b","a","gone"])", kSnapshot)).kind, Reply::Kind::Ok);
    const Reply r = t.call("load_play_queue");
    ASSERT_EQ(r.kind, Reply::Kind::Ok);
    const json::Ordered loaded = json::Ordered::parse(r.body);
    // The answer is written straight to text; it is what the record's schema writes.
    const db::StoredPlayQueue stored = db::load_play_queue(*t.state);
    // The reply body must equal the dumped record value byte for byte, so the text writer and the
    // record schema agree.
    EXPECT_EQ(r.body, json::dump(records::value_of(stored)));
    // "gone" has no track and is already dropped from the stored result, leaving b then a.
    ASSERT_EQ(stored.queue.size(), 2u);
    // Each entry equals the track services' JSON for the same stored row.
    EXPECT_EQ(loaded["queue"][0], services::track_to_json(*db::find_track_by_id(*t.state, "b")));
    std::vector<std::string> keys;
    for (const auto& [key, value] : loaded["snapshot"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"currentTrackId", "currentIndex", "playMode", "volume", "currentTime",
                                              "updatedAt"}));
    EXPECT_EQ(loaded["snapshot"]["currentTrackId"], "a");
    EXPECT_TRUE(loaded["snapshot"]["updatedAt"].is_string());
}

// ---- online songs of the page's queue, stored as tracks before the queue is saved -------------

namespace {
// A song object in the shape store_cloud_tracks reads: an id, nulls for optional fields, a
// duration, and an audio URL on the loopback address with the title spliced in.
json::Ordered queued_song(const std::string& id, const std::string& title) {
    return {{"id", id},
            {"remoteId", nullptr},
            {"title", title},
            {"artistName", "歌手"},
            {"album", nullptr},
            {"duration", 4},
            {"coverUrl", nullptr},
            {"lyric", nullptr},
            {"lyricUrl", nullptr},
            {"audioUrl", "http://127.0.0.1:9/resource/audio/" + title + ".wav"}};
}
// Wraps the array as {"input":{"tracks":...}}; the reply body is the number of tracks stored.
Reply store(TestApp& t, const json::Ordered& tracks) {
    return t.call("store_cloud_tracks", {{"input", {{"tracks", tracks}}}});
}
}  // namespace

// Both a cloud: id and a cloud-candidate: id are stored, and the body answers 2. The saved queue
// then loads them in their places around the local track. A numeric remoteId reads back as the
// text "1001". The defaults show too: available, not favorited, no local path.
TEST(StoreCloudTracks, EverySavedOnlineEntryRestoresInItsPlace) {
    TestApp t;
    add_tracks(t, {"local:/m/a.wav"});
    json::Ordered home = queued_song("cloud:1001", "春日序曲");
    home["remoteId"] = 1001;  // the service's ids come as numbers or texts
    const json::Ordered candidate = queued_song("cloud-candidate:none:山间小路", "山间小路");
    const Reply stored = store(t, json::Ordered::array({home, candidate}));
    ASSERT_EQ(stored.kind, Reply::Kind::Ok) << stored.body;
    EXPECT_EQ(stored.body, "2");
    ASSERT_EQ(save(t, input(R"(["cloud:1001","local:/m/a.wav","cloud-candidate:none:山间小路"])", kSnapshot)).kind,
              Reply::Kind::Ok);

    const json::Ordered loaded = t.ok("load_play_queue");
    EXPECT_EQ(queue_ids(loaded),
              (std::vector<std::string>{"cloud:1001", "local:/m/a.wav", "cloud-candidate:none:山间小路"}));
    const json::Ordered& first = loaded["queue"][0];
    EXPECT_EQ(first["source"], "cloud");
    EXPECT_EQ(first["remoteId"], "1001");
    EXPECT_EQ(first["title"], "春日序曲");
    EXPECT_EQ(first["artistName"], "歌手");
    EXPECT_EQ(first["duration"], 4);
    EXPECT_EQ(first["audioUrl"], "http://127.0.0.1:9/resource/audio/春日序曲.wav");
    EXPECT_EQ(first["isAvailable"], true);
    EXPECT_EQ(first["isFavorited"], false);
    EXPECT_TRUE(first["localPath"].is_null());
}

// A row already stored under the id, here one with a lyric and a cached local path, is not
// overwritten by the queued song. The answer 0 counts no stores, and the row compares equal to
// before.
TEST(StoreCloudTracks, LeavesAPreparedOrCachedRowAsItIs) {
    TestApp t;
    db::MusicTrack prepared;
    prepared.id = "cloud:1001";
    prepared.source = "cloud";
    prepared.remote_id = "1001";
    prepared.title = "春日序曲";
    prepared.lyric = "[00:00.00]春日序曲";
    prepared.audio_url = "http://service/a.wav";
    prepared.local_path = "/cache/春日序曲.wav";
    db::upsert_track(*t.state, prepared);
    const auto before = db::find_track_by_id(*t.state, "cloud:1001");

    const Reply r = store(t, json::Ordered::array({queued_song("cloud:1001", "another title")}));
    ASSERT_EQ(r.kind, Reply::Kind::Ok) << r.body;
    EXPECT_EQ(r.body, "0");
    EXPECT_EQ(db::find_track_by_id(*t.state, "cloud:1001"), before);
}

// An id that is neither cloud form refuses the whole batch. Nothing is written: the valid cloud:7
// before it is not stored, and the local row stays as it was.
TEST(StoreCloudTracks, RefusesAnyOtherIdAndWritesNothing) {
    TestApp t;
    add_tracks(t, {"local:/m/a.wav"});
    const auto before = db::find_track_by_id(*t.state, "local:/m/a.wav");
    const Reply r = store(t, json::Ordered::array({queued_song("cloud:7", "七"), queued_song("local:/m/a.wav", "x")}));
    EXPECT_EQ(r.kind, Reply::Kind::Error);
    EXPECT_EQ(r.body, R"({"code":"INVALID_INPUT","message":"参数无效: 仅支持保存云端歌曲: local:/m/a.wav"})");
    EXPECT_EQ(db::find_track_by_id(*t.state, "local:/m/a.wav"), before);
    EXPECT_FALSE(db::find_track_by_id(*t.state, "cloud:7"));
}

// Tracks are read by the same record rules, so a song without a title is refused with the field
// named. An empty list stores nothing and answers 0.
TEST(StoreCloudTracks, ReadsTheInputByTheRecordRules) {
    TestApp t;
    EXPECT_EQ(t.call_raw("store_cloud_tracks", json::parse(R"({"input":{"tracks":[{"id":"cloud:1"}]}})")).body,
              "invalid args `input` for command `store_cloud_tracks`: missing field `title`");
    EXPECT_EQ(t.call_raw("store_cloud_tracks", json::parse(R"({"input":{"tracks":[]}})")).body, "0");
}
