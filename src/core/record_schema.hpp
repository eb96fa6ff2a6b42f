#pragma once
// One declaration per record drives every form of it: each field names its key, its member and
// how it is read, and the same list writes the record back as a JSON object with the keys in
// declaration order (a value that is none as null, or left out where the field says so), gives
// the page's generated contract the record's interface, and maps the members that a table stores
// to its columns (named after the keys: `lastScanAt` is the column last_scan_at).
//
//   static const RecordSchema<RankVo> schema("RankVo", {
//       records::field("id", &RankVo::id, k::id_text()),
//       records::field("rankName", &RankVo::rank_name, k::optional_text()),
//   });
//   schema.parse(text);   // reading, by the json::Record that the schema holds
//   schema.write(rank);   // {"id": ..., "rankName": ...}
//
// A record type T has one schema, found by schema_of(records::Tag<T>) declared next to T.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json_read.hpp"
#include "core/type_text.hpp"

namespace quillora {

namespace records {

/// Names a record type for schema_of, which argument-dependent lookup finds beside the type.
template <class T>
struct Tag {};

template <class V>
struct IsOptional : std::false_type {};
template <class V>
struct IsOptional<std::optional<V>> : std::true_type {};
template <class V>
struct IsVector : std::false_type {};
template <class V>
struct IsVector<std::vector<V>> : std::true_type {};

/// The JSON form of a member's value; a member that is a record is written by its schema.
inline json::Ordered value_of(const std::string& v) { return v; }
inline json::Ordered value_of(std::int64_t v) { return v; }
inline json::Ordered value_of(std::int32_t v) { return v; }
inline json::Ordered value_of(std::uint64_t v) { return v; }
inline json::Ordered value_of(bool v) { return v; }
inline json::Ordered value_of(double v) { return v; }
template <class V>
requires requires(const V& v) { schema_of(Tag<V>()).write(v); }
json::Ordered value_of(const V& v);
template <class V>
json::Ordered value_of(const std::optional<V>& v);
template <class V>
json::Ordered value_of(const std::vector<V>& items);

template <class V>
requires requires(const V& v) { schema_of(Tag<V>()).write(v); }
json::Ordered value_of(const V& v) { return schema_of(Tag<V>()).write(v); }
template <class V>
json::Ordered value_of(const std::optional<V>& v) {
    return v ? value_of(*v) : json::Ordered(nullptr);
}
template <class V>
json::Ordered value_of(const std::vector<V>& items) {
    json::Ordered out = json::Ordered::array();
    for (const V& item : items) out.push_back(value_of(item));
    return out;
}

/// What the page's contract calls a value of type V: texts, numbers and flags, records by their
/// schema, lists and optional values of those.
template <class V>
json::TypeText type_of() {
    if constexpr (std::is_same_v<V, std::string>) return {"string", {}};
    else if constexpr (std::is_same_v<V, bool>) return {"boolean", {}};
    else if constexpr (std::is_arithmetic_v<V>) return {"number", {}};
    else if constexpr (IsOptional<V>::value) return type_of<typename V::value_type>().or_null();
    else if constexpr (IsVector<V>::value) return type_of<typename V::value_type>().list();
    else return schema_of(Tag<V>()).type();
}

/// A stored row's columns as the members of a record take them. The database implements it over
/// a statement's current row; a column of the wrong type fails there, as a typed mapping does.
class ColumnReader {
public:
    virtual ~ColumnReader() = default;
    [[nodiscard]] virtual std::string text(int col) const = 0;
    [[nodiscard]] virtual std::optional<std::string> optional_text(int col) const = 0;
    [[nodiscard]] virtual std::int64_t integer(int col) const = 0;
    [[nodiscard]] virtual std::optional<std::int64_t> optional_integer(int col) const = 0;
    /// A number however it was stored, or `fallback` when the value cannot be one.
    [[nodiscard]] virtual double number_or(int col, double fallback) const = 0;
};

/// A statement's parameters as the members of a record fill them (1-based).
class ColumnWriter {
public:
    virtual ~ColumnWriter() = default;
    virtual void text(int index, std::string_view value) = 0;
    virtual void null(int index) = 0;
    virtual void integer(int index, std::int64_t value) = 0;
    virtual void number(int index, double value) = 0;
};

template <class T>
struct Field {
    json::Field<T> read;
    std::string_view key;
    /// The value to write, or none to leave the key out.
    std::function<std::optional<json::Ordered>(const T&)> write;
    json::FieldInfo info;
    /// The member's column form; empty for members that no column holds (lists, records).
    std::function<void(T&, const ColumnReader&, int)> from_column;
    std::function<void(const T&, ColumnWriter&, int)> to_column;
};

namespace detail {

template <class T, class M>
void add_columns(Field<T>& f, M T::*member) {
    if constexpr (std::is_same_v<M, std::string>) {
        f.from_column = [member](T& t, const ColumnReader& row, int col) { t.*member = row.text(col); };
        f.to_column = [member](const T& t, ColumnWriter& out, int i) { out.text(i, t.*member); };
    } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
        f.from_column = [member](T& t, const ColumnReader& row, int col) { t.*member = row.optional_text(col); };
        f.to_column = [member](const T& t, ColumnWriter& out, int i) {
            if (t.*member) out.text(i, *(t.*member));
            else out.null(i);
        };
    } else if constexpr (std::is_same_v<M, std::int64_t>) {
        f.from_column = [member](T& t, const ColumnReader& row, int col) { t.*member = row.integer(col); };
        f.to_column = [member](const T& t, ColumnWriter& out, int i) { out.integer(i, t.*member); };
    } else if constexpr (std::is_same_v<M, std::optional<std::int64_t>>) {
        f.from_column = [member](T& t, const ColumnReader& row, int col) { t.*member = row.optional_integer(col); };
        f.to_column = [member](const T& t, ColumnWriter& out, int i) {
            if (t.*member) out.integer(i, *(t.*member));
            else out.null(i);
        };
    } else if constexpr (std::is_same_v<M, bool>) {
        f.from_column = [member](T& t, const ColumnReader& row, int col) { t.*member = row.integer(col) != 0; };
        f.to_column = [member](const T& t, ColumnWriter& out, int i) { out.integer(i, t.*member ? 1 : 0); };
    } else if constexpr (std::is_same_v<M, double>) {
        // What cannot be read as a number keeps the record's default.
        f.from_column = [member](T& t, const ColumnReader& row, int col) { t.*member = row.number_or(col, t.*member); };
        f.to_column = [member](const T& t, ColumnWriter& out, int i) { out.number(i, t.*member); };
    }
}

template <class T, class M>
Field<T> make(std::string_view key, M T::*member, json::Kind<M> kind,
              std::function<std::optional<json::Ordered>(const T&)> write, bool omitted_when_none) {
    const bool required = !kind.when_missing || !kind.when_missing().has_value();
    json::TypeText type = kind.type;
    Field<T> f{json::field(key, member, std::move(kind)),
               key,
               std::move(write),
               json::FieldInfo{key, std::move(type), true, required, omitted_when_none},
               {},
               {}};
    add_columns(f, member);
    return f;
}

}  // namespace detail

/// A field written as it is read: a value that is none becomes null.
template <class T, class M>
Field<T> field(std::string_view key, M T::*member, json::Kind<M> kind) {
    return detail::make<T, M>(
        key, member, std::move(kind),
        [member](const T& v) -> std::optional<json::Ordered> { return value_of(v.*member); }, false);
}

/// A field whose key is left out of the written object when its value is none.
template <class T, class M>
Field<T> field_omitted_when_none(std::string_view key, std::optional<M> T::*member, json::Kind<std::optional<M>> kind) {
    return detail::make<T, std::optional<M>>(
        key, member, std::move(kind),
        [member](const T& v) -> std::optional<json::Ordered> {
            if (!(v.*member)) return std::nullopt;
            return value_of(*(v.*member));
        },
        true);
}

/// A field written by a function of its own (a nested record, say).
template <class T, class M, class W>
Field<T> field(std::string_view key, M T::*member, json::Kind<M> kind, W write) {
    return detail::make<T, M>(
        key, member, std::move(kind),
        [member, write = std::move(write)](const T& v) -> std::optional<json::Ordered> { return write(v.*member); },
        false);
}

/// A field that the back end sets (a table's time stamp): written, and read from a stored row,
/// but never taken from the page, whose form of the record has no such key.
template <class T, class M>
Field<T> stamped(std::string_view key, M T::*member, json::Kind<M> kind) {
    Field<T> f = records::field(key, member, std::move(kind));
    f.info.read = false;
    f.info.required = false;
    return f;
}

/// The column of a key: `lastScanAt` is last_scan_at.
[[nodiscard]] inline std::string column_of_key(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (c >= 'A' && c <= 'Z') {
            out += '_';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace records

template <class T>
class RecordSchema {
public:
    /// `input_name`, when given, names the form the page sends (the fields it takes), which the
    /// reader's error texts name too.
    RecordSchema(std::string_view name, std::vector<records::Field<T>> fields, std::string_view input_name = {})
        : m_reader(input_name.empty() ? name : input_name, readers(fields)),
          m_fields(std::move(fields)),
          m_info{name, input_name, infos(m_fields)} {}

    RecordSchema(const RecordSchema&) = delete;
    RecordSchema& operator=(const RecordSchema&) = delete;

    /// Reads the record from an object by key or an array by position. Throws json::Error.
    [[nodiscard]] const json::Record<T>& reader() const noexcept { return m_reader; }
    [[nodiscard]] T read(const json::Node& value, const json::Context& ctx) const { return m_reader.read(value, ctx); }
    [[nodiscard]] T parse(std::string_view text) const { return m_reader.parse(text); }

    /// The record as an object, keys in declaration order.
    [[nodiscard]] json::Ordered write(const T& value) const {
        json::Ordered out = json::Ordered::object();
        for (const records::Field<T>& f : m_fields)
            if (auto written = f.write(value)) out[std::string(f.key)] = std::move(*written);
        return out;
    }

    /// The record as the page's contract describes it.
    [[nodiscard]] const json::RecordInfo& info() const noexcept { return m_info; }
    [[nodiscard]] json::TypeText type() const { return {std::string(m_info.name), {&m_info}}; }
    [[nodiscard]] json::TypeText input_type() const { return {std::string(m_info.read_name()), {&m_info}}; }

    /// The kind of a field that holds this record, in a record that the page receives...
    [[nodiscard]] json::Kind<T> kind() const {
        return {[this](const json::Node& value, const json::Context& ctx) { return m_reader.read(value, ctx); },
                {},
                type()};
    }
    /// ... and in one that the page sends.
    [[nodiscard]] json::Kind<T> input_kind() const {
        json::Kind<T> out = kind();
        out.type = input_type();
        return out;
    }

    // ---- the stored form -----------------------------------------------------------------------

    /// The columns of the fields a table stores, in declaration order ("id, path, ...").
    [[nodiscard]] std::vector<std::string> columns() const {
        std::vector<std::string> out;
        for (const records::Field<T>& f : m_fields)
            if (f.from_column) out.push_back(records::column_of_key(f.key));
        return out;
    }
    /// The columns of the fields the page may set, which a write binds, in declaration order.
    [[nodiscard]] std::vector<std::string> bound_columns() const {
        std::vector<std::string> out;
        for (const records::Field<T>& f : m_fields)
            if (f.to_column && f.info.read) out.push_back(records::column_of_key(f.key));
        return out;
    }
    /// The record from a row whose columns, from `first` on, are columns().
    [[nodiscard]] T from_row(const records::ColumnReader& row, int first = 0) const {
        T out{};
        int col = first;
        for (const records::Field<T>& f : m_fields)
            if (f.from_column) f.from_column(out, row, col++);
        return out;
    }
    /// Binds the values of bound_columns() to ?first, ?first+1, ...
    void bind(const T& value, records::ColumnWriter& out, int first = 1) const {
        int index = first;
        for (const records::Field<T>& f : m_fields)
            if (f.to_column && f.info.read) f.to_column(value, out, index++);
    }

private:
    static std::vector<json::Field<T>> readers(const std::vector<records::Field<T>>& fields) {
        std::vector<json::Field<T>> out;
        out.reserve(fields.size());
        for (const records::Field<T>& f : fields)
            if (f.info.read) out.push_back(f.read);
        return out;
    }
    static std::vector<json::FieldInfo> infos(const std::vector<records::Field<T>>& fields) {
        std::vector<json::FieldInfo> out;
        out.reserve(fields.size());
        for (const records::Field<T>& f : fields) out.push_back(f.info);
        return out;
    }

    json::Record<T> m_reader;
    std::vector<records::Field<T>> m_fields;
    json::RecordInfo m_info;
};

}  // namespace quillora

namespace quillora::records {

/// The schema of a record type: records::schema_for<MusicLibrary>().
template <class T>
[[nodiscard]] decltype(auto) schema_for() {
    return schema_of(Tag<T>());
}

}  // namespace quillora::records
