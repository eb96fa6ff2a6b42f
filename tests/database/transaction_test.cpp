/*
 * Tests db::Transaction and db::in_transaction against an in-memory SQLite table with one NOT NULL
 * integer column. Committed inserts stay, while a rollback or leaving the scope without commit
 * undoes them, and a second transaction cannot begin while one is open. The helpers table() and
 * rows() give each test a fresh, empty connection and check every outcome by row count.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/app_error.hpp"
#include "database/sqlite.hpp"

using namespace quillora;

namespace {
// Each ":memory:" connection has its own database, so no two tests share rows.
db::Connection table() {
    auto conn = db::Connection::open(":memory:");
    conn.execute_batch("CREATE TABLE t (v INTEGER NOT NULL)");
    return conn;
}
// count(*) always yields exactly one row, so a single step() is enough before reading column 0.
std::int64_t rows(db::Connection& conn) {
    db::Statement stmt(conn, "SELECT count(*) FROM t");
    stmt.step();
    return stmt.integer(0);
}
}  // namespace

TEST(Transaction, KeepsCommittedRowsAndUndoesTheRest) {
    auto conn = table();
    {
        db::Transaction tx(conn);
        conn.execute_batch("INSERT INTO t VALUES (1)");
        tx.commit();
        EXPECT_FALSE(tx.active());
    }
    EXPECT_EQ(rows(conn), 1);
    {
        db::Transaction tx(conn, db::Transaction::Mode::Immediate);
        conn.execute_batch("INSERT INTO t VALUES (2)");
        EXPECT_TRUE(tx.active());
    }  // left without commit
    // Leaving the scope undid the insert of 2, so only the committed row remains.
    EXPECT_EQ(rows(conn), 1);
    {
        db::Transaction tx(conn);
        conn.execute_batch("INSERT INTO t VALUES (3)");
        tx.rollback();
        tx.rollback();  // a second rollback has nothing left to do
    }
    // The insert of 3 was rolled back, so the count is still the single committed row.
    EXPECT_EQ(rows(conn), 1);
    // The connection is out of every transaction again: a new one can begin.
    EXPECT_NO_THROW(db::Transaction(conn).commit());
}

TEST(Transaction, InTransactionRollsBackWhenTheBodyThrows) {
    auto conn = table();
    // The NULL insert breaks the NOT NULL rule, which surfaces as AppError, and the insert of 1 in
    // the same body is undone with it.
    EXPECT_THROW(db::in_transaction(conn,
                                    [&] {
                                        conn.execute_batch("INSERT INTO t VALUES (1)");
                                        conn.execute_batch("INSERT INTO t VALUES (NULL)");
                                    }),
                 AppError);
    // An exception that is not a database error passes through with its own type.
    EXPECT_THROW(db::in_transaction(conn,
                                    [&] {
                                        conn.execute_batch("INSERT INTO t VALUES (1)");
                                        throw std::runtime_error("not a database error");
                                    }),
                 std::runtime_error);
    // Neither failing body left a row behind.
    EXPECT_EQ(rows(conn), 0);
    // in_transaction hands back the body's result, and the count taken inside already sees the
    // uncommitted insert of 7.
    EXPECT_EQ(db::in_transaction(conn,
                                 [&] {
                                     conn.execute_batch("INSERT INTO t VALUES (7)");
                                     return rows(conn);
                                 }),
              1);
    EXPECT_EQ(rows(conn), 1);
}

TEST(Transaction, CannotNestAndLeavesTheOuterOneAlone) {
    auto conn = table();
    db::Transaction outer(conn);
    conn.execute_batch("INSERT INTO t VALUES (1)");
    // Opening a second transaction on a connection already inside one throws, while the outer one
    // stays active and its insert still commits.
    EXPECT_THROW(db::Transaction inner(conn), AppError);
    EXPECT_TRUE(outer.active());
    outer.commit();
    EXPECT_EQ(rows(conn), 1);
}
