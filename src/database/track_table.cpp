/*
 * Stores and reads MusicTrack rows of music_tracks. The column list, row reader, parameter binding
 * and SQL texts are all generated by walking the field table with for_each_field, so their column
 * order and parameter numbers agree. Writes go through TrackWriter, which holds two prepared
 * statements: an in-place UPDATE ("touch") that matches a stored row only while its indexed
 * columns keep their values, and the INSERT ... ON CONFLICT upsert. write_tracks runs one writer
 * over many records in one transaction and replays the written prefix if SQLite rolls that
 * transaction back. Each public call taking DbState does its work inside state.with, which hands
 * it the connection.
 */
#include "database/track_table.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <type_traits>
#include <utility>

#include "database/track_fields.hpp"

namespace quillora::db {

using namespace track_fields;

namespace {

// Remote ids may be stored as integers or as text. An integer such as 42 comes back as "42", NULL
// as no value, and a real or blob as an empty string. The return after the switch covers a value
// outside the enumeration.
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

// Picks the reader by member type at compile time: text, optional text (through read_remote_id
// when the field is lenient), optional integer, or otherwise a bool that is true for any nonzero
// integer.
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
    // A bool is bound as 1 or 0, matching read_field, which reads any nonzero value as true.
    if constexpr (std::is_same_v<M, Text>) stmt.bind_view(index, std::string_view(value));
    else if constexpr (std::is_same_v<M, OptText>) stmt.bind_view(index, value);
    else if constexpr (std::is_same_v<M, bool>) stmt.bind(index, value ? 1 : 0);
    else stmt.bind(index, value);
}

// Joins the columns in field order with ", " and prefixes each with the alias and a dot when one
// is given. Alias "t" gives "t.id, t.source, ...", and an empty alias gives the bare names.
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
    // Write::None fields are left out entirely, and Write::Now columns get the SQL clock instead
    // of a parameter. Every other column takes the next ?n, counted in the same order as
    // bind_track and parameter_numbers. Key columns are inserted but never updated on a clash, and
    // a field's own update expression replaces the default excluded.column.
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

const std::string& insert_missing_statement() {
    // DO NOTHING on an id clash makes conn.changes() 1 for a new row and 0 for a stored one.
    static const std::string sql = insert_and_updates().first + " ON CONFLICT(id) DO NOTHING";
    return sql;
}

// Binds every written field of the record to the statement's parameters, in table order.
void bind_track(Statement& stmt, const MusicTrack& t) {
    // A statement that has run must be reset before it can be run again; every parameter is then
    // bound anew.
    stmt.reset();
    int index = 0;
    for_each_field([&](const auto& f, std::size_t) {
        if (f.write == Write::Key || f.write == Write::Value) bind_field(stmt, ++index, t.*f.member);
    });
}

// The parameter number of each bound column (0 for the columns that are not bound).
std::array<int, kFieldCount> parameter_numbers() {
    // For fields ordered Key, Value, Now, Value, the result would be 1, 2, 0, 3.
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
    // Replaces each excluded.column with that column's parameter. The name-character check keeps
    // excluded.lyric from matching inside excluded.lyric_url.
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
    // Drops the 13-character "music_tracks." qualifier, leaving the bare column, which in an
    // UPDATE names the stored value. So coalesce(excluded.x, music_tracks.x), with x bound as ?5,
    // becomes coalesce(?5, x).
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
    // The key condition is put at the front of the WHERE text, giving "id = ?1 AND col IS value".
    // An indexed column is not set but compared, with IS so that NULL equals NULL, against the
    // value the upsert would give it; a changed value makes the UPDATE match no row. Other columns
    // go into SET.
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
    // The full upsert: the insert, plus the SET list from insert_and_updates applied on an id
    // clash, where excluded.x is the incoming value.
    static const std::string sql = [] {
        auto [insert, updates] = insert_and_updates();
        return insert + " ON CONFLICT(id) DO UPDATE SET " + updates;
    }();
    return sql;
}

const std::string& touch_statement() {
    static const std::string sql = touch_sql();
    return sql;
}

// Writes the records [0, count) in order; a failing write leaves the transaction to the caller.
std::size_t write_in_order(TrackWriter& writer, std::size_t count, const TrackAt& track_at,
                           std::optional<AppError>& failure) {
    // next ends as the number of records written: a failure at index 7 leaves it at 7, with
    // records 0 to 6 written. Only AppError is caught.
    std::size_t next = 0;
    try {
        for (; next < count; ++next) writer.write(track_at(next));
    } catch (const AppError& e) {
        failure = e;
    }
    return next;
}

}  // namespace

const std::string& track_columns() {
    // The unqualified list is built once and shared; the aliased overload rebuilds its list on
    // every call.
    static const std::string columns = column_list({});
    return columns;
}

std::string track_columns(std::string_view alias) { return column_list(alias); }

MusicTrack map_track_row(const Statement& row) {
    MusicTrack t;
    // Column i is read into field i, so the row's first columns must follow the order that
    // track_columns() lists.
    for_each_field([&](const auto& f, std::size_t i) { read_field(row, static_cast<int>(i), f, t); });
    return t;
}

std::vector<MusicTrack> collect_tracks(Statement& stmt) {
    std::vector<MusicTrack> out;
    while (stmt.step()) out.push_back(map_track_row(stmt));
    return out;
}

// Both statements are prepared once here from the cached SQL texts and reused for every write.
TrackWriter::TrackWriter(Connection& conn, bool mostly_new)
    : m_conn(conn), m_touch(conn, touch_statement()), m_upsert(conn, upsert_statement()), m_mostly_new(mostly_new) {}

void TrackWriter::write(const MusicTrack& t) {
    const auto bind_all = [&](Statement& stmt) { bind_track(stmt, t); };
    // Into an empty table (a first scan) every in-place update misses; after a run of misses it
    // is tried on one row in kProbeEvery only, until it hits again.
    if (!m_mostly_new && (m_misses < kMissesBeforeProbing || m_misses % kProbeEvery == 0)) {
        bind_all(m_touch);
        m_touch.run();
        // Exactly one changed row means the stored row matched with its indexed columns unchanged;
        // zero leaves the write to the upsert.
        const bool touched = m_conn.changes() == 1;
        m_touch.reset();  // lets go of the record's texts
        if (touched) {
            m_misses = 0;
            return;
        }
    }
    // The count also rises when the update was skipped, which is what spaces the later probes.
    ++m_misses;
    bind_all(m_upsert);
    m_upsert.run();
    m_upsert.reset();
}

std::size_t write_tracks_again(Connection& conn, std::size_t count, const TrackAt& track_at) {
    if (count == 0) return 0;
    TrackWriter writer(conn);
    // The replay's own error is kept only here. If SQLite drops this transaction too, nothing is
    // committed and 0 is returned.
    std::optional<AppError> again;
    Transaction tx(conn);
    const std::size_t rewritten = write_in_order(writer, count, track_at, again);
    if (!tx.active()) return 0;
    tx.commit();
    return rewritten;
}

std::size_t write_tracks(DbState& state, std::span<const MusicTrack> tracks, std::optional<AppError>& failure) {
    if (tracks.empty()) return 0;
    const TrackAt track_at = [&](std::size_t i) -> const MusicTrack& { return tracks[i]; };
    return state.with([&](Connection& conn) -> std::size_t {
        std::size_t written = 0;
        {
            // The writer and transaction live in this block, so both are gone before the replay
            // opens its own transaction on the connection.
            TrackWriter writer(conn);
            Transaction tx(conn);
            written = write_in_order(writer, tracks.size(), track_at, failure);
            // A transaction still active after a failing write means SQLite kept it, so the
            // records before the failure are committed.
            if (tx.active()) {
                tx.commit();
                return written;
            }
        }
        // Some failures (a full disk, an I/O error) make SQLite roll the whole transaction back.
        return write_tracks_again(conn, written, track_at);
    });
}

TrackCounts count_tracks(DbState& state, std::string_view library_id) {
    return state.with([&](Connection& conn) {
        TrackCounts out;
        out.all = track_row_count(conn);
        Statement mine(conn, "SELECT count(*) FROM music_tracks WHERE library_id = ?1");
        mine.bind(1, library_id);
        // The count is clamped at 0 before conversion to size_t.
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
        // Each insert adds conn.changes(), so an id repeated within tracks counts once.
        in_transaction(conn, [&] {
            Statement insert(conn, insert_missing_statement());
            for (const MusicTrack& track : tracks) {
                bind_track(insert, track);
                insert.run();
                added += static_cast<std::size_t>(conn.changes());
            }
            // Releases the last record's texts, which were bound without a copy.
            insert.reset();
        });
        return added;
    });
}

std::size_t track_row_count(Connection& conn) {
    Statement count(conn, "SELECT count(*) FROM music_tracks");
    return count.step() ? static_cast<std::size_t>(std::max<std::int64_t>(0, count.integer(0))) : 0;
}

namespace {
std::vector<MusicTrack> query_tracks(DbState& state, std::string_view rest) {
    return state.with([&](Connection& conn) {
        // rest is pasted after the table name and carries the WHERE and ORDER BY clauses. The
        // reserve uses the whole table's row count, the most any filter can return.
        Statement stmt(conn, "SELECT " + track_columns() + " FROM music_tracks " + std::string(rest));
        std::vector<MusicTrack> out;
        out.reserve(track_row_count(conn));
        while (stmt.step()) out.push_back(map_track_row(stmt));
        return out;
    });
}
}  // namespace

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
        // A stored 0 gives true and any other value gives false; the read and the write share one
        // state.with call.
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
        // Setting the path also sets is_available to 1; an id with no row changes nothing and
        // raises no error.
        Statement stmt(conn,
                       "UPDATE music_tracks SET local_path = ?2, is_available = 1, "
                       "updated_at = datetime('now', 'localtime') WHERE id = ?1");
        stmt.bind(1, id).bind(2, local_path);
        stmt.run();
    });
}

}  // namespace quillora::db
