#include "database/track_table.hpp"

#include "core/json_text.hpp"
#include "core/parallel.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quillora::db {

namespace {

// ---- the one table of the track's columns ------------------------------------------------------
// Each field of MusicTrack appears here once, with its column, its JSON key and how a write
// treats it. The column list, the row mapper, the upsert with its binds and both JSON writers are
// all driven from this table, in its order, which is the order of the table's columns.

enum class Write {
    Key,    ///< bound; the conflict target, never updated
    Value,  ///< bound; a clash replaces the stored value with the record's (or with `update`)
    None,   ///< set by the column default (created_at)
    Now,    ///< written as the time of the write (updated_at)
};

template <class M>
struct Field {
    std::string_view column;
    std::string_view key;
    M MusicTrack::*member;
    Write write = Write::Value;
    /// The SET expression on a clash, when it is not "excluded.<column>".
    std::string_view update = {};
    /// remote_id: numbers come back as decimal text, and what cannot be an id as an empty text.
    bool lenient = false;
    /// Whether an index of the table holds the column.
    bool indexed = false;
};

using Text = std::string;
using OptText = std::optional<std::string>;
using OptInt = std::optional<std::int64_t>;

// The favourite mark of a local track belongs to the user, and a rescan writes false for every
// file, so a local write only ever sets it. An online song's mark mirrors the service and is
// replaced. A write without a file (preparing an online song again) keeps the cached file's path.
const auto kFields = std::make_tuple(
    Field<Text>{"id", "id", &MusicTrack::id, Write::Key, {}, false, true},
    Field<Text>{"source", "source", &MusicTrack::source, Write::Value, {}, false, true},
    Field<OptText>{"remote_id", "remoteId", &MusicTrack::remote_id, Write::Value, {}, true, true},
    Field<OptText>{"library_id", "libraryId", &MusicTrack::library_id, Write::Value, {}, false, true},
    Field<Text>{"title", "title", &MusicTrack::title, Write::Value, {}, false, true},
    Field<OptText>{"artist_name", "artistName", &MusicTrack::artist_name},
    Field<OptText>{"album", "album", &MusicTrack::album}, Field<OptInt>{"duration", "duration", &MusicTrack::duration},
    Field<OptText>{"cover_url", "coverUrl", &MusicTrack::cover_url},
    Field<OptText>{"lyric", "lyric", &MusicTrack::lyric},
    Field<OptText>{"lyric_url", "lyricUrl", &MusicTrack::lyric_url},
    Field<OptText>{"audio_url", "audioUrl", &MusicTrack::audio_url},
    Field<OptText>{"local_path", "localPath", &MusicTrack::local_path, Write::Value,
                   "COALESCE(excluded.local_path, music_tracks.local_path)", false, true},
    Field<OptText>{"file_hash", "fileHash", &MusicTrack::file_hash, Write::Value,
                   "COALESCE(excluded.file_hash, music_tracks.file_hash)"},
    Field<bool>{"is_available", "isAvailable", &MusicTrack::is_available},
    Field<bool>{"is_favorited", "isFavorited", &MusicTrack::is_favorited, Write::Value,
                "CASE WHEN excluded.source = 'local' AND music_tracks.is_favorited != 0 THEN 1 "
                "ELSE excluded.is_favorited END"},
    Field<Text>{"created_at", "createdAt", &MusicTrack::created_at, Write::None},
    Field<Text>{"updated_at", "updatedAt", &MusicTrack::updated_at, Write::Now});

constexpr std::size_t kFieldCount = std::tuple_size_v<std::remove_const_t<decltype(kFields)>>;
static_assert(kFieldCount == 18);

/// Calls fn(field, index) for each field in table order.
template <class F>
void for_each_field(F&& fn) {
    [&]<std::size_t... I>(std::index_sequence<I...>) { (fn(std::get<I>(kFields), I), ...); }
    (std::make_index_sequence<kFieldCount>());
}

std::optional<std::string> read_remote_id(const Statement& row, int col) {
    switch (row.type(col)) {
    case ColumnType::Null: return std::nullopt;
    case ColumnType::Integer: return std::to_string(row.integer(col));
    case ColumnType::Text: return row.text(col);
    case ColumnType::Real:
    case ColumnType::Blob: return std::string();
    }
    return std::nullopt;
}

template <class M>
void read_field(const Statement& row, int col, const Field<M>& f, MusicTrack& t) {
    M& value = t.*f.member;
    if constexpr (std::is_same_v<M, Text>) value = row.text(col);
    else if constexpr (std::is_same_v<M, OptText>)
        value = f.lenient ? read_remote_id(row, col) : row.optional_text(col);
    else if constexpr (std::is_same_v<M, OptInt>) value = row.optional_integer(col);
    else value = row.integer(col) != 0;
}

// Texts are bound without a copy: the record outlives the statement's step, and the next write
// resets the statement before it binds anew.
template <class M>
void bind_field(Statement& stmt, int index, const M& value) {
    if constexpr (std::is_same_v<M, Text>) stmt.bind_view(index, std::string_view(value));
    else if constexpr (std::is_same_v<M, OptText>) stmt.bind_view(index, value);
    else if constexpr (std::is_same_v<M, bool>) stmt.bind(index, value ? 1 : 0);
    else stmt.bind(index, value);
}

template <class M>
void append_field(std::string& out, const M& value) {
    if constexpr (std::is_same_v<M, Text>) json::append_string(out, value);
    else if constexpr (std::is_same_v<M, OptText>) json::append_optional_string(out, value);
    else if constexpr (std::is_same_v<M, OptInt>) json::append_optional_integer(out, value);
    else json::append_bool(out, value);
}

std::string column_list(std::string_view alias) {
    std::string out;
    for_each_field([&](const auto& f, std::size_t i) {
        if (i) out += ", ";
        if (!alias.empty()) out.append(alias).append(".");
        out += f.column;
    });
    return out;
}

// "INSERT INTO music_tracks (...) VALUES (...)" with every written column, and the SET list that
// the upsert applies on a clash.
std::pair<std::string, std::string> insert_and_updates() {
    std::string columns;
    std::string values;
    std::string updates;
    int bound = 0;
    for_each_field([&](const auto& f, std::size_t) {
        if (f.write == Write::None) return;
        if (!columns.empty()) {
            columns += ", ";
            values += ", ";
        }
        columns += f.column;
        if (f.write == Write::Now) values += "datetime('now', 'localtime')";
        else values += "?" + std::to_string(++bound);
        if (f.write == Write::Key) return;
        if (!updates.empty()) updates += ", ";
        updates.append(f.column).append(" = ");
        if (f.update.empty()) updates.append("excluded.").append(f.column);
        else updates += f.update;
    });
    return {"INSERT INTO music_tracks (" + columns + ") VALUES (" + values + ")", updates};
}

std::string upsert_sql() {
    auto [insert, updates] = insert_and_updates();
    return insert + " ON CONFLICT(id) DO UPDATE SET " + updates;
}

const std::string& insert_missing_statement() {
    static const std::string sql = insert_and_updates().first + " ON CONFLICT(id) DO NOTHING";
    return sql;
}

// Binds every written field of the record to the statement's parameters, in table order.
void bind_track(Statement& stmt, const MusicTrack& t) {
    stmt.reset();
    int index = 0;
    for_each_field([&](const auto& f, std::size_t) {
        if (f.write == Write::Key || f.write == Write::Value) bind_field(stmt, ++index, t.*f.member);
    });
}

// The parameter number of each bound column (0 for the columns that are not bound).
std::array<int, kFieldCount> parameter_numbers() {
    std::array<int, kFieldCount> out{};
    int bound = 0;
    for_each_field([&](const auto& f, std::size_t i) {
        if (f.write == Write::Key || f.write == Write::Value) out[i] = ++bound;
    });
    return out;
}

// A field's new value written for a plain UPDATE of the stored row: the clash expression of the
// upsert with "excluded.x" as x's parameter and "music_tracks.x" as the stored x.
std::string updated_value(std::string_view update, int parameter) {
    if (update.empty()) return "?" + std::to_string(parameter);
    const auto numbers = parameter_numbers();
    const auto is_name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::string out(update);
    for_each_field([&](const auto& f, std::size_t i) {
        const std::string from = "excluded." + std::string(f.column);
        for (std::size_t at = 0; (at = out.find(from, at)) != std::string::npos;) {
            const std::size_t end = at + from.size();
            if (end < out.size() && is_name_char(out[end])) {
                at = end;  // a longer name that starts alike
                continue;
            }
            out.replace(at, from.size(), "?" + std::to_string(numbers[i]));
        }
    });
    for (std::size_t at; (at = out.find("music_tracks.")) != std::string::npos;) out.erase(at, 13);
    return out;
}

// The same write as the upsert for a row that is stored already and whose indexed columns keep
// their values (a rescan of unchanged files): the row is updated in place and no index is
// touched. It matches no row otherwise, and the upsert does the write.
std::string touch_sql() {
    const auto numbers = parameter_numbers();
    std::string sets;
    std::string where;
    for_each_field([&](const auto& f, std::size_t i) {
        if (f.write == Write::None) return;
        if (f.write == Write::Key) {
            where = std::string(f.column) + " = ?" + std::to_string(numbers[i]) + where;
            return;
        }
        const std::string value =
            f.write == Write::Now ? "datetime('now', 'localtime')" : updated_value(f.update, numbers[i]);
        if (f.indexed) {
            where.append(" AND ").append(f.column).append(" IS ").append(value);
        } else {
            if (!sets.empty()) sets += ", ";
            sets.append(f.column).append(" = ").append(value);
        }
    });
    return "UPDATE music_tracks SET " + sets + " WHERE " + where;
}

const std::string& upsert_statement() {
    static const std::string sql = upsert_sql();
    return sql;
}

const std::string& touch_statement() {
    static const std::string sql = touch_sql();
    return sql;
}

// `{"id":`, `,"source":`, ...: the text before each value in a track's JSON object.
const std::array<std::string, kFieldCount>& key_prefixes() {
    static const std::array<std::string, kFieldCount> prefixes = [] {
        std::array<std::string, kFieldCount> out;
        for_each_field(
            [&](const auto& f, std::size_t i) { out[i] = (i ? ",\"" : "{\"") + std::string(f.key) + "\":"; });
        return out;
    }();
    return prefixes;
}

}  // namespace

const std::string& track_columns() {
    static const std::string columns = column_list({});
    return columns;
}

std::string track_columns(std::string_view alias) { return column_list(alias); }

MusicTrack map_track_row(const Statement& row) {
    MusicTrack t;
    for_each_field([&](const auto& f, std::size_t i) { read_field(row, static_cast<int>(i), f, t); });
    return t;
}

std::vector<MusicTrack> collect_tracks(Statement& stmt) {
    std::vector<MusicTrack> out;
    while (stmt.step()) out.push_back(map_track_row(stmt));
    return out;
}

namespace {
// The object is filled in record order by appending, which skips the key search that assigning
// by key costs on an ordered object; the keys are distinct by construction.
template <class Track>
json::Ordered track_json(Track&& t) {
    json::Ordered out = json::Ordered::object();
    auto& members = out.get_ref<json::Ordered::object_t&>();
    members.reserve(kFieldCount);
    for_each_field([&](const auto& f, std::size_t) {
        auto&& value = std::forward<Track>(t).*f.member;
        using M = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<M, Text> || std::is_same_v<M, bool>) {
            members.emplace_back(std::string(f.key), json::Ordered(std::forward<decltype(value)>(value)));
        } else {
            members.emplace_back(std::string(f.key),
                                 value ? json::Ordered(*std::forward<decltype(value)>(value)) : json::Ordered(nullptr));
        }
    });
    return out;
}
}  // namespace

json::Ordered track_to_json(const MusicTrack& t) { return track_json(t); }

json::Ordered tracks_to_json(std::vector<MusicTrack>&& tracks) {
    json::Ordered out = json::Ordered::array();
    auto& items = out.get_ref<json::Ordered::array_t&>();
    items.reserve(tracks.size());
    for (MusicTrack& t : tracks) items.push_back(track_json(std::move(t)));
    tracks.clear();
    return out;
}

json::Ordered tracks_to_json(const std::vector<MusicTrack>& tracks) {
    json::Ordered out = json::Ordered::array();
    auto& items = out.get_ref<json::Ordered::array_t&>();
    items.reserve(tracks.size());
    for (const MusicTrack& t : tracks) items.push_back(track_json(t));
    return out;
}

namespace {
void append_tracks(std::string& out, const MusicTrack* first, const MusicTrack* last) {
    const auto& prefixes = key_prefixes();
    std::size_t estimate = 0;
    for (const MusicTrack* t = first; t != last; ++t)
        estimate += 320 + t->id.size() + t->title.size() + (t->local_path ? t->local_path->size() : 0) +
                    (t->library_id ? t->library_id->size() : 0) + (t->audio_url ? t->audio_url->size() : 0) +
                    (t->lyric ? t->lyric->size() : 0);
    out.reserve(out.size() + estimate);
    for (const MusicTrack* t = first; t != last; ++t) {
        if (t != first) out += ',';
        for_each_field([&](const auto& f, std::size_t i) {
            out += prefixes[i];
            append_field(out, *t.*f.member);
        });
        out += '}';
    }
}
}  // namespace

std::string tracks_to_json_text(const std::vector<MusicTrack>& tracks) {
    // A large list is written in pieces at once, then joined.
    std::vector<std::string> pieces(std::max(1u, std::thread::hardware_concurrency()));
    const std::size_t used =
        for_each_piece(tracks.size(), 4096, [&](std::size_t piece, std::size_t begin, std::size_t end) {
            append_tracks(pieces[piece], tracks.data() + begin, tracks.data() + end);
        });
    if (used == 1) {
        std::string out = "[" + std::move(pieces[0]);  // one piece: no copy of it
        out += ']';
        return out;
    }
    std::size_t size = 2 + used;
    for (std::size_t i = 0; i < used; ++i) size += pieces[i].size();
    std::string out;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < used; ++i) {
        if (i && !pieces[i].empty()) out += ',';
        out += pieces[i];
        std::string().swap(pieces[i]);
    }
    out += ']';
    return out;
}

TrackWriter::TrackWriter(Connection& conn, bool mostly_new)
    : m_conn(conn), m_touch(conn, touch_statement()), m_upsert(conn, upsert_statement()), m_mostly_new(mostly_new) {}

void TrackWriter::write(const MusicTrack& t) {
    const auto bind_all = [&](Statement& stmt) { bind_track(stmt, t); };
    // Into an empty table (a first scan) every in-place update misses; after a run of misses it
    // is tried on one row in kProbeEvery only, until it hits again.
    if (!m_mostly_new && (m_misses < kMissesBeforeProbing || m_misses % kProbeEvery == 0)) {
        bind_all(m_touch);
        m_touch.run();
        const bool touched = m_conn.changes() == 1;
        m_touch.reset();  // lets go of the record's texts
        if (touched) {
            m_misses = 0;
            return;
        }
    }
    ++m_misses;
    bind_all(m_upsert);
    m_upsert.run();
    m_upsert.reset();
}

namespace {
std::int64_t read_setting(Connection& conn, std::string_view pragma) {
    Statement stmt(conn, "PRAGMA " + std::string(pragma));
    return stmt.step() ? stmt.integer(0) : 0;
}
}  // namespace

BulkTrackWrites::BulkTrackWrites(DbState& state) : m_state(state) {
    state.with([&](Connection& conn) {
        m_cache_size = read_setting(conn, "cache_size");
        m_synchronous = read_setting(conn, "synchronous");
        m_autocheckpoint = read_setting(conn, "wal_autocheckpoint");
        m_temp_store = read_setting(conn, "temp_store");
        // 64 MiB: the table and its seven indexes at 50,000 tracks, so that no page is read
        // twice and none is written to the log more than once per transaction. Sorts for the
        // index builds stay in memory; changing where temporary data lives drops the connection's
        // temporary tables, and this program keeps none.
        conn.execute_batch(
            "PRAGMA cache_size = -65536; PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 0; "
            "PRAGMA temp_store = MEMORY");
    });
}

BulkTrackWrites::~BulkTrackWrites() {
    try {
        m_state.with([&](Connection& conn) {
            conn.execute_batch("PRAGMA cache_size = " + std::to_string(m_cache_size) +
                               "; PRAGMA synchronous = " + std::to_string(m_synchronous) +
                               "; PRAGMA wal_autocheckpoint = " + std::to_string(m_autocheckpoint) +
                               "; PRAGMA temp_store = " + std::to_string(m_temp_store));
            conn.checkpoint_in_background();
        });
    } catch (...) {
        // A poisoned lock: nothing runs on the connection any more.
    }
}

namespace {
// Writes tracks[0, end) in one transaction; a failing write leaves the transaction to the caller.
std::size_t write_in_order(TrackWriter& writer, std::span<const MusicTrack> tracks, std::optional<AppError>& failure) {
    std::size_t next = 0;
    try {
        for (; next < tracks.size(); ++next) writer.write(tracks[next]);
    } catch (const AppError& e) {
        failure = e;
    }
    return next;
}

// After SQLite rolled a transaction back itself: writes the records before the failing one again in
// a transaction of their own, so that what came before it stays. Gives how many are written.
std::size_t write_again(TrackWriter& writer, Connection& conn, std::span<const MusicTrack> before) {
    if (before.empty()) return 0;
    std::optional<AppError> again;
    Transaction tx(conn);
    const std::size_t rewritten = write_in_order(writer, before, again);
    if (!tx.active()) return 0;
    tx.commit();
    return rewritten;
}
}  // namespace

std::size_t write_tracks(DbState& state, std::span<const MusicTrack> tracks, std::optional<AppError>& failure) {
    if (tracks.empty()) return 0;
    return state.with([&](Connection& conn) -> std::size_t {
        TrackWriter writer(conn);
        std::size_t written = 0;
        {
            Transaction tx(conn);
            written = write_in_order(writer, tracks, failure);
            if (tx.active()) {
                tx.commit();
                return written;
            }
        }
        // Some failures (a full disk, an I/O error) make SQLite roll the whole transaction back.
        return write_again(writer, conn, tracks.first(written));
    });
}

namespace {
// The quoted form of a stored name, for statements that name schema objects.
std::string quoted_name(std::string_view name) {
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

struct IndexDefinition {
    std::string name;
    std::string sql;
};

// The indexes of the table that can be dropped and built again: all but those that the table's
// own PRIMARY KEY and UNIQUE constraints make, which have no statement of their own.
std::vector<IndexDefinition> secondary_indexes(Connection& conn) {
    Statement stmt(conn,
                   "SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND tbl_name = 'music_tracks' "
                   "AND sql IS NOT NULL ORDER BY rowid");
    std::vector<IndexDefinition> out;
    while (stmt.step()) out.push_back({stmt.text(0), stmt.text(1)});
    return out;
}

// Building an index sorts the key of every row. SQLite's sorter may sort the parts of a large
// list on helper threads, which it does only while the connection allows them; they are allowed
// for the length of such a statement and forbidden again after it (the connection's default).
class SorterThreads {
public:
    explicit SorterThreads(Connection& conn) : m_conn(conn) {
        const unsigned threads = std::min(4u, std::max(1u, std::thread::hardware_concurrency()) - 1);
        if (threads > 0) m_conn.execute_batch("PRAGMA threads = " + std::to_string(threads));
    }
    SorterThreads(const SorterThreads&) = delete;
    SorterThreads& operator=(const SorterThreads&) = delete;
    ~SorterThreads() {
        try {
            m_conn.execute_batch("PRAGMA threads = 0");
        } catch (...) {}
    }

private:
    Connection& m_conn;
};

// Builds the indexes from their definitions. SQLite sorts each index's keys before it writes the
// tree, and may sort the parts on helper threads while the connection allows them.
void build_indexes(Connection& conn, const std::vector<IndexDefinition>& indexes) {
    if (indexes.empty()) return;
    SorterThreads sorter(conn);
    for (const IndexDefinition& index : indexes) conn.execute_batch(index.sql);
}
}  // namespace

std::size_t write_new_tracks(DbState& state, std::span<const MusicTrack> tracks, std::optional<AppError>& failure,
                             const std::function<void(std::size_t)>& written) {
    if (tracks.empty()) return 0;
    return state.with([&](Connection& conn) -> std::size_t {
        std::size_t count = 0;
        {
            Transaction tx(conn, Transaction::Mode::Immediate);
            const std::vector<IndexDefinition> indexes = secondary_indexes(conn);
            for (const IndexDefinition& index : indexes) conn.execute_batch("DROP INDEX " + quoted_name(index.name));
            {
                TrackWriter writer(conn, true);
                try {
                    for (; count < tracks.size(); ++count) {
                        writer.write(tracks[count]);
                        if (written) written(count + 1);
                    }
                } catch (const AppError& e) {
                    failure = e;
                }
            }
            if (tx.active()) {
                build_indexes(conn, indexes);
                tx.commit();
                return count;
            }
        }
        // SQLite rolled the whole transaction back, the dropped indexes with it: the rows before
        // the failing one go in again with the indexes in place.
        TrackWriter writer(conn);
        return write_again(writer, conn, tracks.first(count));
    });
}

TrackCounts count_tracks(DbState& state, std::string_view library_id) {
    return state.with([&](Connection& conn) {
        TrackCounts out;
        Statement all(conn, "SELECT count(*) FROM music_tracks");
        if (all.step()) out.all = static_cast<std::size_t>(std::max<std::int64_t>(0, all.integer(0)));
        Statement mine(conn, "SELECT count(*) FROM music_tracks WHERE library_id = ?1");
        mine.bind(1, library_id);
        if (mine.step()) out.of_library = static_cast<std::size_t>(std::max<std::int64_t>(0, mine.integer(0)));
        return out;
    });
}

void upsert_track(DbState& state, const MusicTrack& track) {
    state.with([&](Connection& conn) { TrackWriter(conn).write(track); });
}

std::size_t insert_missing_tracks(DbState& state, std::span<const MusicTrack> tracks) {
    return state.with([&](Connection& conn) {
        std::size_t added = 0;
        in_transaction(conn, [&] {
            Statement insert(conn, insert_missing_statement());
            for (const MusicTrack& track : tracks) {
                bind_track(insert, track);
                insert.run();
                added += static_cast<std::size_t>(conn.changes());
            }
            insert.reset();
        });
        return added;
    });
}

namespace {
// Growing a list of tens of thousands of records moves every record several times and touches
// fresh memory at each step, which costs more than the query itself. The table's row count
// bounds every list, and reserved memory that is never written costs nothing.
std::size_t row_bound(Connection& conn) {
    Statement count(conn, "SELECT count(*) FROM music_tracks");
    return count.step() ? static_cast<std::size_t>(std::max<std::int64_t>(0, count.integer(0))) : 0;
}

std::vector<MusicTrack> query_tracks(DbState& state, std::string_view rest,
                                     std::optional<std::string_view> pattern = {}) {
    return state.with([&](Connection& conn) {
        Statement stmt(conn, "SELECT " + track_columns() + " FROM music_tracks " + std::string(rest));
        if (pattern) stmt.bind(1, *pattern);
        std::vector<MusicTrack> out;
        out.reserve(row_bound(conn));
        while (stmt.step()) out.push_back(map_track_row(stmt));
        return out;
    });
}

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

// The order of "ORDER BY title COLLATE NOCASE ASC", with rows of equal titles in the order the
// query yielded them (the table's order). At tens of thousands of rows SQLite's sorter costs more
// than the query itself, since it copies every whole row in and out again; here only the titles
// are compared, and after the lock has been released.
void sort_by_title(std::vector<MusicTrack>& tracks) {
    struct Key {
        std::uint64_t folded[2];
        std::size_t index;
    };
    std::vector<Key> keys(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        fold_key(tracks[i].title, keys[i].folded);
        keys[i].index = i;
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.folded[0] != b.folded[0]) return a.folded[0] < b.folded[0];
        if (a.folded[1] != b.folded[1]) return a.folded[1] < b.folded[1];
        return compare_nocase(tracks[a.index].title, tracks[b.index].title) < 0;
    });
    std::vector<MusicTrack> sorted;
    sorted.reserve(tracks.size());
    for (const Key& key : keys) sorted.push_back(std::move(tracks[key.index]));
    tracks = std::move(sorted);
}

constexpr std::string_view kLocalRows = "WHERE source = 'local'";
constexpr std::string_view kMatchingLocalRows =
    "WHERE source = 'local' AND (title LIKE ?1 OR artist_name LIKE ?1 OR album LIKE ?1 OR local_path LIKE ?1)";

// The position of a column in the table of fields.
std::size_t column_of(std::string_view column) {
    std::size_t at = kFieldCount;
    for_each_field([&](const auto& f, std::size_t i) {
        if (f.column == column) at = i;
    });
    return at;
}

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

// One column of a row as the JSON writer of records writes it.
template <class M>
void append_cell(std::string& out, const TrackListText& list, const TrackListText::Row& r, std::size_t col,
                 const Field<M>& f) {
    out += key_prefixes()[col];
    const TrackListText::Cell& cell = r.cells[col];
    if constexpr (std::is_same_v<M, bool>) {
        json::append_bool(out, f.member == &MusicTrack::is_available ? r.available : cell.size != 0);
    } else if (cell.null) {
        out += "null";
    } else if constexpr (std::is_same_v<M, OptInt>) {
        out += list.value(cell);
    } else {
        json::append_string(out, list.value(cell));
    }
}
}  // namespace

std::vector<MusicTrack> list_local_tracks(DbState& state) {
    std::vector<MusicTrack> tracks = query_tracks(state, kLocalRows);
    sort_by_title(tracks);
    return tracks;
}

std::vector<MusicTrack> search_local_tracks(DbState& state, std::string_view like_pattern) {
    std::vector<MusicTrack> tracks = query_tracks(state, kMatchingLocalRows, like_pattern);
    sort_by_title(tracks);
    return tracks;
}

TrackListText local_tracks_text(DbState& state, std::optional<std::string_view> like_pattern) {
    TrackListText list;
    state.with([&](Connection& conn) {
        Statement stmt(conn, "SELECT " + track_columns() + " FROM music_tracks " +
                                 std::string(like_pattern ? kMatchingLocalRows : kLocalRows));
        if (like_pattern) stmt.bind(1, *like_pattern);
        // Reserved memory that is never written costs nothing; growing tens of megabytes step by
        // step copies them several times.
        const std::size_t bound = row_bound(conn);
        list.rows.reserve(bound);
        list.raw.reserve(bound * 320);
        while (stmt.step()) {
            TrackListText::Row& r = list.rows.emplace_back();
            for_each_field([&](const auto& f, std::size_t i) { read_cell(stmt, static_cast<int>(i), f, list, r); });
        }
    });
    static const std::size_t title = column_of("title");
    std::stable_sort(list.rows.begin(), list.rows.end(), [&](const TrackListText::Row& a, const TrackListText::Row& b) {
        if (a.title_key[0] != b.title_key[0]) return a.title_key[0] < b.title_key[0];
        if (a.title_key[1] != b.title_key[1]) return a.title_key[1] < b.title_key[1];
        return compare_nocase(list.value(a.cells[title]), list.value(b.cells[title])) < 0;
    });
    return list;
}

std::optional<std::string_view> TrackListText::path(const Row& row) const {
    static const std::size_t column = column_of("local_path");
    if (row.cells[column].null) return std::nullopt;
    return value(row.cells[column]);
}

std::string TrackListText::json() const {
    // One piece: on a busy machine threads that each write a part and a join that copies the
    // parts took longer than writing the whole at once.
    std::size_t size = 2;
    for (const Row& r : rows) {
        size += 300;  // keys, quotes and literals
        for (const Cell& cell : r.cells) size += cell.size;
    }
    std::string out;
    out.reserve(size + size / 16);  // and room for escapes
    out += '[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i) out += ',';
        for_each_field([&](const auto& f, std::size_t col) { append_cell(out, *this, rows[i], col, f); });
        out += '}';
    }
    out += ']';
    return out;
}

std::vector<MusicTrack> list_favorite_tracks(DbState& state) {
    return query_tracks(state, "WHERE is_favorited = 1 ORDER BY updated_at DESC");
}

std::vector<MusicTrack> list_downloaded_tracks(DbState& state) {
    return query_tracks(state, "WHERE local_path IS NOT NULL AND local_path != '' ORDER BY updated_at DESC");
}

void set_track_availability(DbState& state, std::string_view id, bool available) {
    state.with([&](Connection& conn) {
        Statement stmt(
            conn, "UPDATE music_tracks SET is_available = ?2, updated_at = datetime('now', 'localtime') WHERE id = ?1");
        stmt.bind(1, id).bind(2, available ? 1 : 0);
        stmt.run();
    });
}

bool toggle_track_favorite(DbState& state, std::string_view id) {
    return state.with([&](Connection& conn) {
        Statement read(conn, "SELECT is_favorited FROM music_tracks WHERE id = ?1");
        read.bind(1, id);
        if (!read.step()) throw AppError::not_found("歌曲不存在: " + std::string(id));
        const bool now = read.integer(0) == 0;
        Statement write(
            conn, "UPDATE music_tracks SET is_favorited = ?2, updated_at = datetime('now', 'localtime') WHERE id = ?1");
        write.bind(1, id).bind(2, now ? 1 : 0);
        write.run();
        return now;
    });
}

std::optional<MusicTrack> find_track_by_id(DbState& state, std::string_view id) {
    return state.with([&](Connection& conn) -> std::optional<MusicTrack> {
        Statement stmt(conn, "SELECT " + track_columns() + " FROM music_tracks WHERE id = ?1");
        stmt.bind(1, id);
        if (!stmt.step()) return std::nullopt;
        return map_track_row(stmt);
    });
}

void set_track_cached_file(DbState& state, std::string_view id, std::string_view local_path) {
    state.with([&](Connection& conn) {
        Statement stmt(conn,
                       "UPDATE music_tracks SET local_path = ?2, is_available = 1, "
                       "updated_at = datetime('now', 'localtime') WHERE id = ?1");
        stmt.bind(1, id).bind(2, local_path);
        stmt.run();
    });
}

}  // namespace quillora::db
