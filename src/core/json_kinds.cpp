/*
 * Defines the reader kinds the header declares. Each kind pairs a function that turns a parsed
 * Node into a C++ value, an optional supplier for a missing key, and the type text the page's
 * contract uses. A rejected value ends in invalid_type or Context::fail; both throw json::Error
 * and never return, so the lambdas need no value after them. Optional and list kinds wrap a scalar
 * kind with the header's optional and list_of templates, which add the null case or the array walk
 * and adjust the type text.
 */
#include "core/json_read.hpp"

// The kinds: how each value of a record is read from a parsed tree, and what the page's contract
// calls it.

namespace quillora::json {

namespace kinds {

namespace {
// Supplies an engaged optional that holds a default V, so a missing key counts as present with an
// empty value instead of as a missing required field. For V = optional<...> that value is nullopt.
template <class V>
std::function<std::optional<V>()> none_when_missing() {
    return [] { return std::optional<V>(V{}); };
}
}  // namespace

// Only a JSON string passes; the number 5 fails with "invalid type: integer `5`, expected a
// string". The empty when_missing makes the field required.
Kind<std::string> text() {
    return {[](const Node& v, const Context& ctx) {
                if (v.kind != Node::Kind::String) invalid_type(ctx, v, "a string");
                return v.text;
            },
            {},
            {"string", {}}};
}

Kind<std::optional<std::string>> optional_text() { return optional(text()); }

// Only the type text changes. The read function is text()'s, so any string is accepted here.
Kind<std::string> text_among(std::initializer_list<std::string_view> values) {
    Kind<std::string> out = text();
    out.type = TypeText::literals(values);
    return out;
}

// Numbers go through number_to_text, so 42 gives "42" and 12.5 gives "12.5". Booleans, arrays and
// objects fail. A missing key gives nullopt through none_when_missing.
Kind<std::optional<std::string>> id_text() {
    return {[](const Node& v, const Context& ctx) -> std::optional<std::string> {
                if (v.kind == Node::Kind::Null) return std::nullopt;
                if (v.kind == Node::Kind::String) return v.text;
                if (v.is_number()) return number_to_text(v);
                ctx.fail(v, "expected string/number/null, got " + v.compact());
            },
            none_when_missing<std::optional<std::string>>(),
            {"string | null", {}}};
}

Kind<std::string> required_id_text() {
    return {[](const Node& v, const Context& ctx) -> std::string {
                if (v.kind == Node::Kind::String) return v.text;
                if (v.is_number()) return number_to_text(v);
                ctx.fail(v, "expected string or number, got " + v.compact());
            },
            {},
            {"string", {}}};
}

// Unsigned nodes only hold values above INT64_MAX, because the parser folds smaller ones into
// Integer. They therefore fail as out of range, while 1.0 or "1" fail as the wrong type.
Kind<std::int64_t> i64() {
    return {[](const Node& v, const Context& ctx) -> std::int64_t {
                if (v.kind == Node::Kind::Integer) return v.integer;
                if (v.kind == Node::Kind::Unsigned) ctx.fail(v, "invalid value: " + describe(v) + ", expected i64");
                invalid_type(ctx, v, "i64");
            },
            {},
            {"number", {}}};
}

Kind<std::optional<std::int64_t>> optional_i64() { return optional(i64()); }

// 3000000000 is stored as an Integer node but lies above INT32_MAX, so it fails with "invalid
// value: integer `3000000000`, expected i32".
Kind<std::int32_t> i32() {
    return {[](const Node& v, const Context& ctx) -> std::int32_t {
                if (v.kind == Node::Kind::Integer) {
                    if (v.integer < INT32_MIN || v.integer > INT32_MAX)
                        ctx.fail(v, "invalid value: " + describe(v) + ", expected i32");
                    return static_cast<std::int32_t>(v.integer);
                }
                if (v.kind == Node::Kind::Unsigned) ctx.fail(v, "invalid value: " + describe(v) + ", expected i32");
                invalid_type(ctx, v, "i32");
            },
            {},
            {"number", {}}};
}

// A negative integer such as -1 fails as an invalid value. Values above INT64_MAX arrive as
// Unsigned and pass unchanged.
Kind<std::uint64_t> u64() {
    return {[](const Node& v, const Context& ctx) -> std::uint64_t {
                if (v.kind == Node::Kind::Unsigned) return v.unsigned_;
                if (v.kind == Node::Kind::Integer) {
                    if (v.integer < 0) ctx.fail(v, "invalid value: " + describe(v) + ", expected u64");
                    return static_cast<std::uint64_t>(v.integer);
                }
                invalid_type(ctx, v, "u64");
            },
            {},
            {"number", {}}};
}

// Every numeric kind is widened to double, so integers beyond 2^53 may lose precision in the cast.
Kind<double> f64() {
    return {[](const Node& v, const Context& ctx) -> double {
                switch (v.kind) {
                case Node::Kind::Integer: return static_cast<double>(v.integer);
                case Node::Kind::Unsigned: return static_cast<double>(v.unsigned_);
                case Node::Kind::Float: return v.number;
                default: invalid_type(ctx, v, "f64");
                }
            },
            {},
            {"number", {}}};
}

Kind<bool> boolean() {
    return {[](const Node& v, const Context& ctx) -> bool {
                if (v.kind != Node::Kind::Bool) invalid_type(ctx, v, "a boolean");
                return v.boolean;
            },
            {},
            {"boolean", {}}};
}

Kind<std::optional<bool>> optional_bool() { return optional(boolean()); }

// The copy keeps the node's end offset, so later errors about it can still be located against the
// same source text.
Kind<std::optional<Node>> any() {
    return {[](const Node& v, const Context&) -> std::optional<Node> {
                if (v.is_null()) return std::nullopt;
                return v;
            },
            none_when_missing<std::optional<Node>>(),
            {"unknown", {}}};
}

Kind<std::vector<std::string>> text_list() { return list_of(text()); }

}  // namespace kinds

}  // namespace quillora::json
