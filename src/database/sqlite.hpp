#pragma once
// Thin owning wrappers over the SQLite C interface. Every return code becomes an
// AppError::Database in check(), and nowhere else.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace quillora::db {

class Connection;

/// The kind of value stored in a column of the current row.
enum class ColumnType { Integer, Real, Text, Blob, Null };

class Statement {
public:
    Statement(Connection& conn, std::string_view sql);  ///< Throws AppError::Database.
    Statement(Statement&& other) noexcept : m_conn(other.m_conn), m_stmt(std::exchange(other.m_stmt, nullptr)) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    /// Binds ?index (1-based). Throws AppError::Database.
    Statement& bind(int index, std::string_view value);
    Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, double value);
    Statement& bind_null(int index);
    Statement& bind(int index, const std::optional<std::string>& value);
    Statement& bind(int index, const std::optional<std::int64_t>& value);
    /// Binds text without copying it: the text must stay alive and unchanged until the statement
    /// is reset or destroyed. For writers that bind many long texts per row.
    Statement& bind_view(int index, std::string_view value);
    Statement& bind_view(int index, const std::optional<std::string>& value);

    /// Steps once: true while a row is available. Throws AppError::Database.
    bool step();
    /// Runs to completion, ignoring rows.
    void run();
    void reset();

    [[nodiscard]] ColumnType type(int col) const;
    /// Strict readers: a column of another type is a Database error, as a typed row mapping is.
    [[nodiscard]] std::string text(int col) const;
    [[nodiscard]] std::optional<std::string> optional_text(int col) const;
    [[nodiscard]] std::int64_t integer(int col) const;
    [[nodiscard]] std::optional<std::int64_t> optional_integer(int col) const;
    [[nodiscard]] double real(int col) const;
    /// Lenient readers for values stored by older or foreign writers.
    [[nodiscard]] std::string raw_text(int col) const;
    /// text() without a copy: the view is valid until the next step, reset or read of the column
    /// as another type.
    [[nodiscard]] std::string_view text_view(int col) const;

private:
    Connection& m_conn;
    sqlite3_stmt* m_stmt = nullptr;
};

class Connection {
public:
    /// Opens read-write and create, with URI names and no per-connection mutex (the owner
    /// serialises all access). Throws AppError::Database.
    static Connection open(const std::string& path);

    Connection(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection& operator=(Connection&& other) noexcept;
    ~Connection();

    /// Runs one or more statements; each commits by itself outside a transaction.
    void execute_batch(std::string_view sql);
    void set_busy_timeout(int ms);
    [[nodiscard]] std::int64_t changes() const;
    [[nodiscard]] std::string error_message() const;
    /// Whether a transaction is open on the connection.
    [[nodiscard]] bool in_transaction() const noexcept;
    [[nodiscard]] sqlite3* handle() const noexcept { return m_db; }

    /// Throws AppError::Database with the connection's message unless rc is OK, ROW or DONE.
    void check(int rc) const;

    /// Asks a helper thread to copy the write-ahead log into the database file (a passive
    /// checkpoint, on a connection of its own), so that the commit of a large write does not wait
    /// for tens of megabytes to be copied and synced. The thread is started on the first request
    /// and ended, after its current checkpoint, before this connection closes. A checkpoint that
    /// cannot run (the file is busy or gone) is left to the next commit's own. Nothing happens for
    /// a database without a file.
    void checkpoint_in_background();

private:
    struct Checkpointer;

    explicit Connection(sqlite3* db);
    sqlite3* m_db = nullptr;
    std::unique_ptr<Checkpointer> m_checkpointer;
};

/// A transaction as a guard: BEGIN in the constructor, ROLLBACK in the destructor unless
/// commit() ran. SQLite itself rolls a transaction back on some failures (a full disk, an I/O
/// error); the guard then has nothing left to undo, which active() tells.
///
///   Transaction tx(conn);
///   ... statements ...
///   tx.commit();
class Transaction {
public:
    enum class Mode { Deferred, Immediate };

    /// Throws AppError::Database when the transaction cannot begin.
    explicit Transaction(Connection& conn, Mode mode = Mode::Deferred);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    Transaction(Transaction&&) = delete;
    Transaction& operator=(Transaction&&) = delete;
    /// Rolls back unless committed; never throws.
    ~Transaction();

    /// COMMIT. Throws AppError::Database; the guard then still rolls back what is left.
    void commit();
    /// ROLLBACK now (nothing when SQLite has already ended the transaction). Throws
    /// AppError::Database.
    void rollback();
    /// True while the connection is inside the transaction this guard opened.
    [[nodiscard]] bool active() const noexcept;

private:
    Connection& m_conn;
    bool m_done = false;
};

/// Runs fn inside one Transaction, committed when fn returns and rolled back when it throws.
template <class F>
auto in_transaction(Connection& conn, F&& fn, Transaction::Mode mode = Transaction::Mode::Deferred) {
    Transaction tx(conn, mode);
    if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        tx.commit();
    } else {
        auto result = fn();
        tx.commit();
        return result;
    }
}

}  // namespace quillora::db
