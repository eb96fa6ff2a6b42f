/*
 * Ownership wrappers over the SQLite C API. Connection owns a sqlite3 handle, Statement owns a
 * prepared statement tied to one Connection, and Transaction owns a BEGIN that rolls back unless
 * committed. Failing result codes become AppError::database with SQLite's message. Column readers
 * check the stored type and throw on a mismatch; their optional forms map NULL to none. A
 * Connection can hand WAL checkpoints to a helper thread with its own handle on the same file.
 * That thread is created on the first request and joined before the main handle closes.
 */
#include "database/sqlite.hpp"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/app_error.hpp"

namespace quillora::db {

// One helper thread per connection that wants checkpoints off its own thread. Requests that come
// while a checkpoint runs are folded into one more pass after it.
struct Connection::Checkpointer {
    explicit Checkpointer(std::string file) : path(std::move(file)), worker([this] { run(); }) {}
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;
    // stop is set under the lock so that run sees it after its wait. join waits for any pass in
    // progress and for the thread's own handle to close.
    ~Checkpointer() {
        {
            std::lock_guard guard(mutex);
            stop = true;
        }
        wake.notify_all();
        worker.join();
    }

    // wanted is a flag, not a count, so many requests made before the thread wakes make one pass.
    void request() {
        {
            std::lock_guard guard(mutex);
            wanted = true;
        }
        wake.notify_one();
    }

    void run() {
        sqlite3* db = nullptr;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stop || wanted; });
            // Closing the last connection checkpoints by itself, so a request left at the end is
            // not worth waiting for.
            if (stop) break;
            wanted = false;
            // The lock is released around the open and the checkpoint, so request() never waits
            // behind disk work.
            lock.unlock();
            const bool opened_now = !db;
            // When opening fails, any handle SQLite returned is closed and db is reset, so the
            // next request tries to open again.
            if (opened_now &&
                sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
                sqlite3_close_v2(db);
                db = nullptr;
            }
            // A connection opens the write-ahead log with its first read, and until then a
            // checkpoint asked of it finds no log and returns at once, having copied nothing.
            if (opened_now && db) sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
            // A passive checkpoint copies what it can without waiting on readers or writers, so it
            // never blocks the main connection.
            if (db) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
        lock.unlock();
        if (db) sqlite3_close_v2(db);
    }

    const std::string path;
    std::mutex mutex;
    std::condition_variable wake;
    bool wanted = false;
    bool stop = false;
    std::thread worker;  // last: it starts once the members it uses are there
};

void Connection::check(int rc) const {
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) return;
    // SQLITE_ROW and SQLITE_DONE count as success so that step results can pass through. The
    // handle's message is preferred because it holds the details of the last failure.
    std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
    throw AppError::database(std::move(message));
}

Connection Connection::open(const std::string& path) {
    // c_str would cut the path at the NUL and open a different file.
    if (path.find('\0') != std::string::npos) throw AppError::database("path contains a NUL character");
    // SQLite counts every allocation under a global mutex for its memory statistics, which
    // nothing here reads; without them a large write costs about 5 % less. This can only be set
    // before SQLite starts, so it is skipped when something else in the process started it.
    static std::once_flag statistics_off;
    std::call_once(statistics_off, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    sqlite3* raw = nullptr;
    // NOMUTEX drops SQLite's own locking per connection, so callers must serialise use of the
    // connection, as DbState's mutex does. URI lets path be a file: URI.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Connection conn(raw);  // closes the handle on every path out
    if (rc != SQLITE_OK) {
        // A failed open normally still returns a handle holding the reason; only a failed
        // allocation leaves it null, which is why the generic text for the code is used then.
        std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        throw AppError::database(std::move(message));
    }
    sqlite3_extended_result_codes(raw, 1);
    conn.set_busy_timeout(5000);
    return conn;
}

Connection::Connection(sqlite3* db) : m_db(db) {}

// The moved-from Connection keeps a null handle and no checkpointer, so its destructor does
// nothing.
Connection::Connection(Connection&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_checkpointer(std::move(other.m_checkpointer)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        m_checkpointer.reset();  // its connection closes before this one
        if (m_db) sqlite3_close_v2(m_db);
        m_db = std::exchange(other.m_db, nullptr);
        m_checkpointer = std::move(other.m_checkpointer);
    }
    return *this;
}

// The helper thread and its handle go first, so the main handle is the last to close.
Connection::~Connection() {
    m_checkpointer.reset();
    if (m_db) sqlite3_close_v2(m_db);
}

// Only a file on disk can be checkpointed from another handle. An in-memory or temporary database
// reports an empty filename and is skipped.
void Connection::checkpoint_in_background() {
    if (!m_db) return;
    const char* file = sqlite3_db_filename(m_db, "main");
    if (!file || !*file) return;
    if (!m_checkpointer) m_checkpointer = std::make_unique<Checkpointer>(file);
    m_checkpointer->request();
}

void Connection::execute_batch(std::string_view sql) {
    // The copy supplies the terminating NUL that sqlite3_exec needs and a string_view may lack.
    // SQLite allocates err, and it is freed here after copying.
    std::string owned(sql);
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, owned.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string message = err ? err : sqlite3_errmsg(m_db);
        sqlite3_free(err);
        throw AppError::database(std::move(message));
    }
}

void Connection::set_busy_timeout(int ms) { check(sqlite3_busy_timeout(m_db, ms)); }
// Counts the rows touched by the most recent INSERT, UPDATE or DELETE on this handle.
std::int64_t Connection::changes() const { return sqlite3_changes64(m_db); }
std::string Connection::error_message() const { return sqlite3_errmsg(m_db); }

// Autocommit is off exactly while a transaction is open.
bool Connection::in_transaction() const noexcept { return m_db && sqlite3_get_autocommit(m_db) == 0; }

Statement::Statement(Connection& conn, std::string_view sql) : m_conn(conn) {
    // Passing the size lets SQLite read a view without a terminating NUL. Only the first statement
    // in sql is prepared.
    conn.check(sqlite3_prepare_v2(conn.handle(), sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr));
}

Statement::~Statement() {
    if (m_stmt) sqlite3_finalize(m_stmt);
}

Statement& Statement::bind(int index, std::string_view value) {
    // TRANSIENT makes SQLite copy the bytes, so the view may end right after the call.
    m_conn.check(sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}
Statement& Statement::bind_view(int index, std::string_view value) {
    // STATIC does not copy: the viewed text must stay alive and unchanged until the statement is
    // reset, rebound or finalised.
    m_conn.check(sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8));
    return *this;
}
Statement& Statement::bind_view(int index, const std::optional<std::string>& value) {
    return value ? bind_view(index, std::string_view(*value)) : bind_null(index);
}
Statement& Statement::bind(int index, std::int64_t value) {
    m_conn.check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}
Statement& Statement::bind(int index, double value) {
    m_conn.check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}
Statement& Statement::bind_null(int index) {
    m_conn.check(sqlite3_bind_null(m_stmt, index));
    return *this;
}
Statement& Statement::bind(int index, const std::optional<std::string>& value) {
    return value ? bind(index, std::string_view(*value)) : bind_null(index);
}
Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
    return value ? bind(index, *value) : bind_null(index);
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Every other code is an error and throws through check.
    m_conn.check(rc);
    return false;
}

void Statement::run() {
    // Steps until SQLITE_DONE and discards any rows, so a statement that also returns rows still
    // completes.
    while (step()) {}
}

// Rewinds the statement and clears every bind, so a parameter not bound again reads as NULL
// instead of keeping its previous value.
void Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

ColumnType Statement::type(int col) const {
    switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_INTEGER: return ColumnType::Integer;
    case SQLITE_FLOAT: return ColumnType::Real;
    case SQLITE_TEXT: return ColumnType::Text;
    case SQLITE_BLOB: return ColumnType::Blob;
    default: return ColumnType::Null;
    }
}

namespace {
[[noreturn]] void wrong_type(int col, std::string_view wanted, ColumnType got) {
    // names is indexed by the ColumnType value, so its order must follow that enumeration's.
    static constexpr std::string_view names[] = {"Integer", "Real", "Text", "Blob", "Null"};
    throw AppError::database("Invalid column type " + std::string(names[static_cast<int>(got)]) +
                             " at index: " + std::to_string(col) + ", expected " + std::string(wanted));
}
}  // namespace

// No type check: a number comes back in SQLite's text form and NULL as an empty string. The text
// is fetched before its byte count so the count matches the converted text.
std::string Statement::raw_text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    const int n = sqlite3_column_bytes(m_stmt, col);
    return p ? std::string(p, static_cast<std::size_t>(n)) : std::string();
}

std::string Statement::text(int col) const {
    if (auto t = type(col); t != ColumnType::Text) wrong_type(col, "Text", t);
    return raw_text(col);
}

// The view points into SQLite's buffer and is valid only until the next step, reset or finalise of
// this statement.
std::string_view Statement::text_view(int col) const {
    if (auto t = type(col); t != ColumnType::Text) wrong_type(col, "Text", t);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    const int n = sqlite3_column_bytes(m_stmt, col);
    return p ? std::string_view(p, static_cast<std::size_t>(n)) : std::string_view();
}

// Only NULL maps to none; any other type that is not text still throws.
std::optional<std::string> Statement::optional_text(int col) const {
    if (type(col) == ColumnType::Null) return std::nullopt;
    return text(col);
}

std::int64_t Statement::integer(int col) const {
    if (auto t = type(col); t != ColumnType::Integer) wrong_type(col, "Integer", t);
    return sqlite3_column_int64(m_stmt, col);
}

std::optional<std::int64_t> Statement::optional_integer(int col) const {
    if (type(col) == ColumnType::Null) return std::nullopt;
    return integer(col);
}

// Integers are accepted and widened, so an INTEGER column holding 3 reads as 3.0.
double Statement::real(int col) const {
    auto t = type(col);
    if (t != ColumnType::Real && t != ColumnType::Integer) wrong_type(col, "Real", t);
    return sqlite3_column_double(m_stmt, col);
}

}  // namespace quillora::db

namespace quillora::db {

namespace {
// Deferred takes no lock until the first read or write; Immediate takes the write lock at once.
std::string_view begin_statement(Transaction::Mode mode) {
    switch (mode) {
    case Transaction::Mode::Immediate: return "BEGIN IMMEDIATE";
    case Transaction::Mode::Deferred: break;
    }
    return "BEGIN DEFERRED";
}
}  // namespace

Transaction::Transaction(Connection& conn, Mode mode) : m_conn(conn) { m_conn.execute_batch(begin_statement(mode)); }

// Rolls back only a transaction still open. After commit, after rollback, or when SQLite has
// already ended the transaction (autocommit back on), it does nothing.
Transaction::~Transaction() {
    if (!active()) return;
    try {
        m_conn.execute_batch("ROLLBACK");
    } catch (...) {
        // Nothing more can be done here; SQLite rolls an open transaction back on close anyway.
    }
}

void Transaction::commit() {
    // A failed COMMIT throws before m_done is set, so the destructor still rolls the open
    // transaction back.
    m_conn.execute_batch("COMMIT");
    m_done = true;
}

void Transaction::rollback() {
    const bool open = active();
    // m_done is set before ROLLBACK runs, so a failing ROLLBACK is not tried again by the
    // destructor.
    m_done = true;
    if (open) m_conn.execute_batch("ROLLBACK");
}

bool Transaction::active() const noexcept { return !m_done && sqlite3_get_autocommit(m_conn.handle()) == 0; }

}  // namespace quillora::db
