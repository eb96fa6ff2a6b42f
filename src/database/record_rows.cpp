/*
 * Implements the lenient number reading behind RowReader, the exponent-free decimal text behind
 * ParamWriter, and the column-list join used to build SELECT and INSERT texts.
 */
#include "database/record_rows.hpp"

#include <charconv>
#include <system_error>

namespace quillora::db {

double RowReader::number_or(int col, double fallback) const {
    // Numbers that an older or foreign writer may have stored in any form.
    switch (m_row.type(col)) {
    case ColumnType::Integer:
    case ColumnType::Real: return m_row.real(col);
    // Text counts only when the whole of it parses, with one leading plus sign allowed. For
    // example, 0.5 gives 0.5, while 0.5x, an empty text or a lone + give fallback.
    case ColumnType::Text: {
        const std::string text = m_row.raw_text(col);
        double value = 0;
        const char* first = text.data();
        const char* last = first + text.size();
        if (!text.empty() && *first == '+') ++first;
        auto [end, ec] = std::from_chars(first, last, value);
        if (ec == std::errc() && end == last && first != last) return value;
        return fallback;
    }
    case ColumnType::Blob:
    case ColumnType::Null: return fallback;
    }
    return fallback;
}

std::string plain_decimal(double value) {
    char buffer[400];
    // Fixed notation without a precision gives the shortest text that reads back as the same
    // value, and it never uses an exponent: 1e-7 becomes 0.0000001. The largest double has 309
    // integer digits, which fits the buffer.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

void ParamWriter::number(int index, double value) { m_stmt.bind(index, std::string_view(plain_decimal(value))); }

std::string join_columns(const std::vector<std::string>& columns, std::string_view qualifier) {
    // An empty list gives an empty string.
    std::string out;
    for (const std::string& column : columns) {
        if (!out.empty()) out += ", ";
        if (!qualifier.empty()) out.append(qualifier).append(".");
        out += column;
    }
    return out;
}

}  // namespace quillora::db
