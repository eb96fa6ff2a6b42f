#pragma once
// One declaration per record drives both directions: each field names its key, its member and
// how it is read, and the same list writes the record back as a JSON object with the keys in
// declaration order (a value that is none as null, or left out where the field says so).
//
//   static const RecordSchema<RankVo> schema("RankVo", {
//       records::field("id", &RankVo::id, k::id_text()),
//       records::field("rankName", &RankVo::rankName, k::optional_text()),
//   });
//   schema.reader().parse(text);   // reading, as json::Record
//   schema.write(rank);            // {"id": ..., "rankName": ...}

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_read.hpp"

namespace quillora::services {

namespace records {

/// The JSON form of a member's value.
inline json::Ordered value_of(const std::string& v) { return v; }
inline json::Ordered value_of(std::int64_t v) { return v; }
inline json::Ordered value_of(std::int32_t v) { return v; }
inline json::Ordered value_of(bool v) { return v; }
inline json::Ordered value_of(double v) { return v; }
template <class V>
json::Ordered value_of(const std::optional<V>& v);
template <class V>
json::Ordered value_of(const std::vector<V>& items);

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

template <class T>
struct Field {
    json::Field<T> read;
    std::string_view key;
    /// The value to write, or none to leave the key out.
    std::function<std::optional<json::Ordered>(const T&)> write;
};

/// A field written as it is read: a value that is none becomes null.
template <class T, class M>
Field<T> field(std::string_view key, M T::*member, json::Kind<M> kind) {
    return {json::field(key, member, std::move(kind)), key,
            [member](const T& v) -> std::optional<json::Ordered> { return value_of(v.*member); }};
}

/// A field whose key is left out of the written object when its value is none.
template <class T, class M>
Field<T> field_omitted_when_none(std::string_view key, std::optional<M> T::*member, json::Kind<std::optional<M>> kind) {
    return {json::field(key, member, std::move(kind)), key, [member](const T& v) -> std::optional<json::Ordered> {
                if (!(v.*member)) return std::nullopt;
                return value_of(*(v.*member));
            }};
}

/// A field written by a function of its own (a nested record, say).
template <class T, class M, class W>
Field<T> field(std::string_view key, M T::*member, json::Kind<M> kind, W write) {
    return {
        json::field(key, member, std::move(kind)), key,
        [member, write = std::move(write)](const T& v) -> std::optional<json::Ordered> { return write(v.*member); }};
}

}  // namespace records

template <class T>
class RecordSchema {
public:
    RecordSchema(std::string_view name, std::vector<records::Field<T>> fields)
        : m_reader(name, readers(fields)), m_fields(std::move(fields)) {}

    /// Reads the record from an object by key or an array by position. Throws json::Error.
    [[nodiscard]] const json::Record<T>& reader() const noexcept { return m_reader; }

    /// The record as an object, keys in declaration order.
    [[nodiscard]] json::Ordered write(const T& value) const {
        json::Ordered out = json::Ordered::object();
        for (const records::Field<T>& f : m_fields)
            if (auto written = f.write(value)) out[std::string(f.key)] = std::move(*written);
        return out;
    }

private:
    static std::vector<json::Field<T>> readers(const std::vector<records::Field<T>>& fields) {
        std::vector<json::Field<T>> out;
        out.reserve(fields.size());
        for (const records::Field<T>& f : fields) out.push_back(f.read);
        return out;
    }

    json::Record<T> m_reader;
    std::vector<records::Field<T>> m_fields;
};

}  // namespace quillora::services
