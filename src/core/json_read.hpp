#pragma once
// Reading JSON the way the back end needs it: a value tree that keeps every key of an object in
// order (duplicates included, so that a key read twice can be refused) and the place of every
// value in its source text, and record descriptors that read such a tree into plain structs.
//
// Node is the one model for reading, Ordered (with json_text.hpp for very large replies) the one
// for writing. The rule for repeated keys is the same everywhere: a key that is read (a record's
// field, an argument, a body's "cmd") and given twice is refused; keys nobody reads are skipped,
// repeated or not.
//
// A record is declared once (its name, and per field the key, the member and the kind) and the
// descriptor does the rest: objects by key, arrays by position, unknown keys skipped, duplicate
// and missing fields refused, the kinds checked, and error texts of one form everywhere:
//   invalid type: integer `1`, expected a boolean at line 1 column 17
// Texts read from a reply carry the line and column; values that arrive as IPC arguments do not.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/type_text.hpp"

namespace quillora::json {

using Ordered = nlohmann::ordered_json;

struct Node {
    enum class Kind { Null, Bool, Integer, Unsigned, Float, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;                           // Kind::Integer (fits in int64)
    std::uint64_t unsigned_ = 0;                        // Kind::Unsigned (above the int64 range)
    double number = 0;                                  // Kind::Float
    std::string text;                                   // Kind::String
    std::vector<Node> items;                            // Kind::Array
    std::vector<std::pair<std::string, Node>> members;  // Kind::Object, in source order
    std::size_t end = 0;                                // byte offset just past the value in its source; 0 when unknown

    // Defined where Node is complete: `members` holds pairs of Node, which some standard
    // libraries (libstdc++ 12 under clang) cannot destroy while the class is still incomplete.
    Node() = default;
    Node(const Node&);
    Node(Node&&) noexcept;
    Node& operator=(const Node&);
    Node& operator=(Node&&) noexcept;
    ~Node();

    [[nodiscard]] bool is_null() const noexcept { return kind == Kind::Null; }
    [[nodiscard]] bool is_object() const noexcept { return kind == Kind::Object; }
    [[nodiscard]] bool is_number() const noexcept {
        return kind == Kind::Integer || kind == Kind::Unsigned || kind == Kind::Float;
    }
    /// The member with this key, or nullptr. A key given twice throws json::Error "duplicate
    /// field `KEY`": one rule wherever an object is read by key, the same as records follow.
    [[nodiscard]] const Node* find(std::string_view key) const;
    /// Compact JSON text of the value, e.g. true or [1,2].
    [[nodiscard]] std::string compact() const;
    /// The value as an ordered nlohmann value (the last of duplicate keys wins).
    [[nodiscard]] Ordered to_json() const;
    /// A tree from an nlohmann value, without positions (for values built in code).
    static Node from_json(const nlohmann::json& value);
    static Node from_json(const Ordered& value);
};

/// The reader's message, position included where the value came from text.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// How deeply arrays and objects may nest in a parsed text.
inline constexpr std::size_t kMaxDepth = 128;

/// Parses exactly one JSON value (white space around it allowed). Throws json::Error, also for
/// values nested deeper than kMaxDepth ("recursion limit exceeded at line L column C"). Every
/// text from outside (IPC bodies, service replies) is read here.
[[nodiscard]] Node parse(std::string_view text);

/// Where the values being read came from: a source text gives positions to error messages.
class Context {
public:
    Context() = default;
    explicit Context(std::string_view source) : m_source(source) {}

    [[noreturn]] void fail(const Node& at, const std::string& message) const;
    [[nodiscard]] std::string locate(const Node& at) const;

private:
    std::string_view m_source;
};

/// serde-style description of what a value is, for "invalid type" messages.
[[nodiscard]] std::string describe(const Node& value);
[[noreturn]] void invalid_type(const Context& ctx, const Node& value, std::string_view expected);

/// Decimal text of a JSON number: integers as digits, other numbers as the shortest text that
/// reads back to the same double (12.5, 12.0).
[[nodiscard]] std::string number_to_text(const Node& value);

// ---- kinds: how one value is read ----------------------------------------------------------

template <class V>
struct Kind {
    /// Reads a present value (null included).
    std::function<V(const Node&, const Context&)> read;
    /// The value of a missing key, or nullopt when the key is required.
    std::function<std::optional<V>()> when_missing;
    /// What the page's contract calls the value.
    TypeText type;
};

namespace kinds {
Kind<std::string> text();
Kind<std::optional<std::string>> optional_text();
/// A text that takes one of `values`, which the page's contract names. Read as text() reads it:
/// the check of the value, where there is one, is the caller's, with the caller's error text.
Kind<std::string> text_among(std::initializer_list<std::string_view> values);
/// Ids sent as texts or numbers: a text unchanged, a number as its decimal text, null as none.
Kind<std::optional<std::string>> id_text();
/// Like id_text, but a value must be there and must not be null: anything but a text or a number
/// fails with "expected string or number, got {}".
Kind<std::string> required_id_text();
Kind<std::int64_t> i64();
Kind<std::optional<std::int64_t>> optional_i64();
Kind<std::int32_t> i32();
/// A count: an integer from 0 up.
Kind<std::uint64_t> u64();
Kind<double> f64();
Kind<bool> boolean();
Kind<std::optional<bool>> optional_bool();
/// Any JSON value; null and a missing key give none.
Kind<std::optional<Node>> any();
Kind<std::vector<std::string>> text_list();

template <class V>
Kind<std::vector<V>> list_of(Kind<V> element) {
    return {[element](const Node& value, const Context& ctx) {
                if (value.kind != Node::Kind::Array) invalid_type(ctx, value, "a sequence");
                std::vector<V> out;
                out.reserve(value.items.size());
                for (const Node& item : value.items) out.push_back(element.read(item, ctx));
                return out;
            },
            {},
            element.type.list()};
}

template <class V>
Kind<std::optional<V>> optional(Kind<V> inner) {
    return {[inner](const Node& value, const Context& ctx) -> std::optional<V> {
                if (value.is_null()) return std::nullopt;
                return inner.read(value, ctx);
            },
            [] { return std::optional<std::optional<V>>(std::optional<V>()); }, inner.type.or_null()};
}
}  // namespace kinds

// ---- records --------------------------------------------------------------------------------

template <class T>
struct Field {
    std::string_view key;
    std::function<void(T&, const Node&, const Context&)> read;
    std::function<bool(T&)> fill_missing;  // false: the field is required
};

template <class T, class M>
Field<T> field(std::string_view key, M T::*member, Kind<M> kind) {
    return {key,
            [member, read = kind.read](T& target, const Node& value, const Context& ctx) {
                target.*member = read(value, ctx);
            },
            [member, missing = kind.when_missing](T& target) {
                if (!missing) return false;
                auto value = missing();
                if (!value) return false;
                target.*member = std::move(*value);
                return true;
            }};
}

template <class T>
class Record {
public:
    Record(std::string_view name, std::vector<Field<T>> fields) : m_name(name), m_fields(std::move(fields)) {}

    [[nodiscard]] std::string_view name() const noexcept { return m_name; }

    /// Reads an object by key or an array by position. Throws json::Error.
    T read(const Node& value, const Context& ctx) const {
        T out{};
        if (value.kind == Node::Kind::Object) {
            std::vector<bool> seen(m_fields.size(), false);
            for (const auto& [key, member] : value.members) {
                for (std::size_t i = 0; i < m_fields.size(); ++i) {
                    if (m_fields[i].key != key) continue;
                    if (seen[i]) ctx.fail(member, "duplicate field `" + key + "`");
                    seen[i] = true;
                    m_fields[i].read(out, member, ctx);
                    break;
                }
            }
            for (std::size_t i = 0; i < m_fields.size(); ++i) {
                if (!seen[i] && !m_fields[i].fill_missing(out))
                    ctx.fail(value, "missing field `" + std::string(m_fields[i].key) + "`");
            }
            return out;
        }
        if (value.kind == Node::Kind::Array) {
            const std::size_t count = value.items.size();
            for (std::size_t i = 0; i < m_fields.size(); ++i) {
                if (i >= count)
                    ctx.fail(value, "invalid length " + std::to_string(count) + ", expected struct " +
                                        std::string(m_name) + " with " + std::to_string(m_fields.size()) +
                                        (m_fields.size() == 1 ? " element" : " elements"));
                m_fields[i].read(out, value.items[i], ctx);
            }
            if (count > m_fields.size())
                ctx.fail(value, "invalid length " + std::to_string(count) + ", expected fewer elements in array");
            return out;
        }
        invalid_type(ctx, value, "struct " + std::string(m_name));
    }

    /// Parses a text and reads it as this record.
    T parse(std::string_view text) const {
        Node root = json::parse(text);
        return read(root, Context(text));
    }

    [[nodiscard]] Kind<T> kind() const {
        return {[self = *this](const Node& value, const Context& ctx) { return self.read(value, ctx); }, {}, {}};
    }

private:
    std::string_view m_name;
    std::vector<Field<T>> m_fields;
};

// ---- writing --------------------------------------------------------------------------------

/// JSON text of a value; invalid UTF-8 in texts is replaced rather than failing the reply.
[[nodiscard]] std::string dump(const Ordered& value);
/// A text or null.
[[nodiscard]] inline Ordered text_or_null(const std::optional<std::string>& value) {
    return value ? Ordered(*value) : Ordered(nullptr);
}

}  // namespace quillora::json
