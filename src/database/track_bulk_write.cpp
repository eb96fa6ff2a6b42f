#include "database/track_bulk_write.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillora::db {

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

std::size_t write_new_tracks(DbState& state, std::size_t count, const TrackAt& track_at,
                             std::optional<AppError>& failure, const std::function<void(std::size_t)>& written) {
    if (count == 0) return 0;
    return state.with([&](Connection& conn) -> std::size_t {
        std::size_t done = 0;
        {
            Transaction tx(conn, Transaction::Mode::Immediate);
            const std::vector<IndexDefinition> indexes = secondary_indexes(conn);
            for (const IndexDefinition& index : indexes) conn.execute_batch("DROP INDEX " + quoted_name(index.name));
            {
                TrackWriter writer(conn, true);
                try {
                    for (; done < count; ++done) {
                        writer.write(track_at(done));
                        if (written) written(done + 1);
                    }
                } catch (const AppError& e) {
                    failure = e;
                }
            }
            if (tx.active()) {
                build_indexes(conn, indexes);
                tx.commit();
                return done;
            }
        }
        // SQLite rolled the whole transaction back, the dropped indexes with it: the rows before
        // the failing one go in again with the indexes in place.
        return write_tracks_again(conn, done, track_at);
    });
}

}  // namespace quillora::db
