#pragma once
// A record's stored form, driven by its schema (core/record_schema.hpp): the column list of a
// SELECT, the mapping of a row onto the record and the binds of a write, so that a table that
// stores a record spells its columns nowhere else.

#include <string>
#include <string_view>

#include "core/record_schema.hpp"
#include "database/sqlite.hpp"

namespace quillora::db {

/// The current row of a statement, read strictly (a column of another type is a Database error),
/// numbers leniently (what cannot be a number gives the record's default).
class RowReader final : public records::ColumnReader {
public:
    explicit RowReader(const Statement& row) : m_row(row) {}
    [[nodiscard]] std::string text(int col) const override { return m_row.text(col); }
    [[nodiscard]] std::optional<std::string> optional_text(int col) const override { return m_row.optional_text(col); }
    [[nodiscard]] std::int64_t integer(int col) const override { return m_row.integer(col); }
    [[nodiscard]] std::optional<std::int64_t> optional_integer(int col) const override {
        return m_row.optional_integer(col);
    }
    [[nodiscard]] double number_or(int col, double fallback) const override;

private:
    const Statement& m_row;
};

/// A statement's parameters. A number goes in as its shortest plain decimal text, which a REAL
/// column turns back into the same number.
class ParamWriter final : public records::ColumnWriter {
public:
    explicit ParamWriter(Statement& stmt) : m_stmt(stmt) {}
    void text(int index, std::string_view value) override { m_stmt.bind(index, value); }
    void null(int index) override { m_stmt.bind_null(index); }
    void integer(int index, std::int64_t value) override { m_stmt.bind(index, value); }
    void number(int index, double value) override;

private:
    Statement& m_stmt;
};

/// The shortest plain decimal text (no exponent) that reads back as the same double.
[[nodiscard]] std::string plain_decimal(double value);

/// "id, path, ..." or, with a qualifier, "t.id, t.path, ...".
[[nodiscard]] std::string join_columns(const std::vector<std::string>& columns, std::string_view qualifier = {});

template <class T>
[[nodiscard]] std::string column_list(const RecordSchema<T>& schema, std::string_view qualifier = {}) {
    return join_columns(schema.columns(), qualifier);
}

template <class T>
[[nodiscard]] T read_row(const RecordSchema<T>& schema, const Statement& row, int first = 0) {
    return schema.from_row(RowReader(row), first);
}

template <class T>
void bind_record(const RecordSchema<T>& schema, Statement& stmt, const T& value, int first = 1) {
    ParamWriter writer(stmt);
    schema.bind(value, writer, first);
}

}  // namespace quillora::db
