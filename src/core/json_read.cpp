/*
 * Turns JSON text into a Node tree through nlohmann's SAX interface, records where each value ends
 * so that errors can name a line and column, and converts between Node and nlohmann values. parse
 * connects a CountingIterator, which advances a shared byte counter, to a TreeBuilder. In each
 * callback the builder reads that counter to stamp the value's end offset, and it keeps a stack of
 * open arrays and objects until each one closes. Failures from the parser or from the depth limit
 * become json::Error with a shortened message. Context, describe and invalid_type build the error
 * texts that the readers throw.
 */
#include "core/json_read.hpp"

#include <charconv>
#include <cmath>
#include <iterator>

#include "core/text.hpp"

namespace quillora::json {

namespace {

// An input iterator that counts the bytes the parser has taken, so that each SAX callback knows
// where in the text the value it reports ends.
class CountingIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator() = default;
    // count may be null; parse builds its end iterator that way, so only the iterator the parser
    // advances adds to the count.
    CountingIterator(const char* p, std::size_t* count) : m_p(p), m_count(count) {}
    reference operator*() const { return *m_p; }
    CountingIterator& operator++() {
        ++m_p;
        if (m_count) ++*m_count;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    // Equality compares positions only, so the counting iterator still meets the non-counting end
    // iterator.
    bool operator==(const CountingIterator& other) const { return m_p == other.m_p; }
    bool operator!=(const CountingIterator& other) const { return m_p != other.m_p; }

private:
    const char* m_p = nullptr;
    std::size_t* m_count = nullptr;
};

std::pair<std::size_t, std::size_t> line_and_column(std::string_view source, std::size_t offset) {
    if (offset > source.size()) offset = source.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (source[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return {line, offset - line_start};
}

// Each callback returns true to let the parse continue; returning false stops it.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    TreeBuilder(const std::size_t* consumed, std::string_view source) : m_consumed(consumed), m_source(source) {}

    bool null() override { return value(Node{}); }
    bool boolean(bool v) override {
        Node n;
        n.kind = Node::Kind::Bool;
        n.boolean = v;
        return value(std::move(n));
    }
    bool number_integer(number_integer_t v) override {
        Node n;
        n.kind = Node::Kind::Integer;
        n.integer = v;
        // Numbers pass lookahead because the parser has already consumed the byte after a number
        // when it reports it.
        return value(std::move(n), true);
    }
    bool number_unsigned(number_unsigned_t v) override {
        Node n;
        // Values within the int64 range become Integer so that kinds accepting only Integer, such
        // as i64 and i32, take them. Only larger values stay Unsigned.
        if (v <= static_cast<std::uint64_t>(INT64_MAX)) {
            n.kind = Node::Kind::Integer;
            n.integer = static_cast<std::int64_t>(v);
        } else {
            n.kind = Node::Kind::Unsigned;
            n.unsigned_ = v;
        }
        return value(std::move(n), true);
    }
    bool number_float(number_float_t v, const string_t&) override {
        Node n;
        n.kind = Node::Kind::Float;
        n.number = v;
        return value(std::move(n), true);
    }
    bool string(string_t& v) override {
        Node n;
        n.kind = Node::Kind::String;
        n.text = std::move(v);
        return value(std::move(n));
    }
    // JSON text yields no binary values; returning false here stops the parse.
    bool binary(binary_t&) override { return false; }
    // Saves the pending key with the new container so it can be placed under that key when it
    // closes. Clearing m_has_key afterwards keeps the key from attaching to the container's own
    // first child.
    bool start_object(std::size_t) override {
        if (too_deep()) return false;
        Node n;
        n.kind = Node::Kind::Object;
        m_stack.push_back(Open{std::move(n), m_pending_key, m_has_key});
        m_has_key = false;
        return true;
    }
    // The key waits here until the next value or container consumes it.
    bool key(string_t& k) override {
        m_pending_key = std::move(k);
        m_has_key = true;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        if (too_deep()) return false;
        Node n;
        n.kind = Node::Kind::Array;
        m_stack.push_back(Open{std::move(n), m_pending_key, m_has_key});
        m_has_key = false;
        return true;
    }
    bool end_array() override { return close(); }
    // Records the byte position and the message and stops the parse; parse then throws with both.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
        m_error_position = position;
        m_error = ex.what();
        m_failed = true;
        return false;
    }

    Node take_root() { return std::move(m_root); }
    [[nodiscard]] bool failed() const { return m_failed; }
    [[nodiscard]] const std::string& error() const { return m_error; }
    [[nodiscard]] std::size_t error_position() const { return m_error_position; }

private:
    // The tree and everything that walks it recurse, so nesting has a bound, as serde_json's has.
    bool too_deep() {
        // Depth counts the open containers. With kMaxDepth at 128, 128 nested levels are allowed
        // and the 129th opening bracket fails.
        if (m_stack.size() < kMaxDepth) return false;
        m_error = "recursion limit exceeded";
        // The byte count consumed so far gives the error its position.
        m_error_position = *m_consumed;
        m_failed = true;
        return true;
    }

    struct Open {
        Node node;
        std::string key;  // the key under which this container sits in its parent object
        // False for the root and for array elements; place then appends to items.
        bool has_key;
    };

    // For "[12]" the parser has already read "]" when it reports 12, so consumed is 4 and end
    // becomes 3, just past the digits. For the text "12" consumed is 2 and the last byte is a
    // digit at the end of the text, so end stays 2.
    bool value(Node n, bool lookahead = false) {
        // Numbers are only known to end when the parser has read the character after them; at the
        // end of the text there is no such character when the text ends in the number itself.
        std::size_t end = *m_consumed;
        const bool ends_text =
            end == m_source.size() && end > 0 && m_source[end - 1] >= '0' && m_source[end - 1] <= '9';
        if (lookahead && end > 0 && !ends_text) --end;
        n.end = end;
        place(std::move(n), std::move(m_pending_key), m_has_key);
        // Clearing the flag keeps the next array element from reusing this key.
        m_has_key = false;
        return true;
    }

    // Pops the finished container, stamps its end just past the closing bracket, and attaches it
    // to its parent under the key saved when it opened.
    bool close() {
        Open open = std::move(m_stack.back());
        m_stack.pop_back();
        open.node.end = *m_consumed;
        place(std::move(open.node), std::move(open.key), open.has_key);
        return true;
    }

    // With no open container, the value becomes the root. A keyed value in an object is appended
    // to members in arrival order, so repeated keys are all kept; everything else goes to items.
    void place(Node n, std::string key, bool has_key) {
        if (m_stack.empty()) {
            m_root = std::move(n);
            return;
        }
        Node& parent = m_stack.back().node;
        if (parent.kind == Node::Kind::Object && has_key) parent.members.emplace_back(std::move(key), std::move(n));
        else parent.items.push_back(std::move(n));
    }

    const std::size_t* m_consumed;
    std::string_view m_source;
    std::vector<Open> m_stack;
    std::string m_pending_key;
    bool m_has_key = false;
    Node m_root;
    std::string m_error;
    std::size_t m_error_position = 0;
    bool m_failed = false;
};

// nlohmann's messages read "[json.exception.parse_error.101] parse error at line 1, column 2:
// syntax error while parsing value - invalid literal; last read: 'x'"; keep the part after the
// location, which names the fault.
std::string clean_parse_message(const std::string& raw) {
    // Each cut happens only when the text starts with the expected prefix. The bracketed tag goes
    // first, then everything up to the first ": ". Messages of any other form pass through
    // unchanged.
    std::string text = raw;
    if (auto close = text.find("] "); close != std::string::npos && text.rfind("[json.exception", 0) == 0)
        text = text.substr(close + 2);
    if (auto colon = text.find(": "); colon != std::string::npos && text.rfind("parse error", 0) == 0)
        text = text.substr(colon + 2);
    return text;
}

void append_escaped(std::string& out, const std::string& text) {
    // The replace handler substitutes invalid UTF-8 instead of throwing, so describe can quote any
    // string.
    out += Ordered(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Node::Node(const Node&) = default;
Node::Node(Node&&) noexcept = default;
Node& Node::operator=(const Node&) = default;
Node& Node::operator=(Node&&) noexcept = default;
Node::~Node() = default;

// Scans every member even after a match, so a later duplicate is still refused. The throw carries
// no position, because find has no Context.
const Node* Node::find(std::string_view key) const {
    const Node* found = nullptr;
    for (const auto& [k, v] : members) {
        if (k != key) continue;
        if (found) throw Error("duplicate field `" + k + "`");
        found = &v;
    }
    return found;
}

std::string Node::compact() const { return dump(to_json()); }

// Assigning a repeated key into an ordered object overwrites the value but keeps the place of the
// key's first occurrence.
Ordered Node::to_json() const {
    switch (kind) {
    case Kind::Null: return nullptr;
    case Kind::Bool: return boolean;
    case Kind::Integer: return integer;
    case Kind::Unsigned: return unsigned_;
    case Kind::Float: return number;
    case Kind::String: return text;
    case Kind::Array: {
        Ordered out = Ordered::array();
        for (const Node& item : items) out.push_back(item.to_json());
        return out;
    }
    case Kind::Object: {
        Ordered out = Ordered::object();
        for (const auto& [k, v] : members) out[k] = v.to_json();
        return out;
    }
    }
    // Reached only for a kind value outside the enum.
    return nullptr;
}

// Works for both nlohmann::json and ordered_json. Unsigned values are folded into Integer as in
// the SAX builder, so both paths produce the same kinds.
template <class J>
static Node node_from(const J& value) {
    Node n;
    switch (value.type()) {
    case nlohmann::json::value_t::null:
    // Discarded values, like binary ones below, become Null.
    case nlohmann::json::value_t::discarded: break;
    case nlohmann::json::value_t::boolean:
        n.kind = Node::Kind::Bool;
        n.boolean = value.template get<bool>();
        break;
    case nlohmann::json::value_t::number_integer:
        n.kind = Node::Kind::Integer;
        n.integer = value.template get<std::int64_t>();
        break;
    case nlohmann::json::value_t::number_unsigned: {
        auto u = value.template get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) {
            n.kind = Node::Kind::Integer;
            n.integer = static_cast<std::int64_t>(u);
        } else {
            n.kind = Node::Kind::Unsigned;
            n.unsigned_ = u;
        }
        break;
    }
    case nlohmann::json::value_t::number_float:
        n.kind = Node::Kind::Float;
        n.number = value.template get<double>();
        break;
    case nlohmann::json::value_t::string:
        n.kind = Node::Kind::String;
        n.text = value.template get<std::string>();
        break;
    case nlohmann::json::value_t::array:
        n.kind = Node::Kind::Array;
        for (const auto& item : value) n.items.push_back(node_from(item));
        break;
    case nlohmann::json::value_t::object:
        n.kind = Node::Kind::Object;
        for (auto it = value.begin(); it != value.end(); ++it) n.members.emplace_back(it.key(), node_from(it.value()));
        break;
    case nlohmann::json::value_t::binary: break;
    }
    return n;
}

Node Node::from_json(const nlohmann::json& value) { return node_from(value); }
Node Node::from_json(const Ordered& value) { return node_from(value); }

// The first iterator and the builder share consumed; the last iterator carries no counter.
Node parse(std::string_view text) {
    std::size_t consumed = 0;
    TreeBuilder builder(&consumed, text);
    CountingIterator first(text.data(), &consumed);
    CountingIterator last(text.data() + text.size(), nullptr);
    bool ok = false;
    try {
        // sax_parse runs in strict mode by default, so any content after the single value is a
        // parse error.
        ok = nlohmann::json::sax_parse(first, last, &builder);
    } catch (const nlohmann::json::exception& ex) {
        throw Error(text::utf8_lossy(clean_parse_message(ex.what())));
    }
    // !ok also covers a callback that returned false, such as too_deep.
    if (!ok || builder.failed()) {
        // The message may quote the bytes that were read ("last read: ..."), invalid ones included.
        auto [line, column] = line_and_column(text, builder.error_position());
        // The byte offset becomes a line and column through line_and_column; utf8_lossy makes the
        // quoted bytes valid text.
        throw Error(text::utf8_lossy(clean_parse_message(builder.error())) + " at line " + std::to_string(line) +
                    " column " + std::to_string(column));
    }
    return builder.take_root();
}

// Gives no position when there is no source text or the node has no end, as with trees from
// from_json.
std::string Context::locate(const Node& at) const {
    if (m_source.empty() || at.end == 0) return {};
    auto [line, column] = line_and_column(m_source, at.end);
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

void Context::fail(const Node& at, const std::string& message) const { throw Error(message + locate(at)); }

// A string is quoted JSON-escaped, so a"b reads string "a\"b". Arrays and objects are named
// without their contents.
std::string describe(const Node& value) {
    switch (value.kind) {
    case Node::Kind::Null: return "null";
    case Node::Kind::Bool: return std::string("boolean `") + (value.boolean ? "true" : "false") + "`";
    case Node::Kind::Integer: return "integer `" + std::to_string(value.integer) + "`";
    case Node::Kind::Unsigned: return "integer `" + std::to_string(value.unsigned_) + "`";
    // Goes through number_to_text, so 1.0 reads floating point `1.0`.
    case Node::Kind::Float: return "floating point `" + number_to_text(value) + "`";
    case Node::Kind::String: {
        std::string out = "string ";
        append_escaped(out, value.text);
        return out;
    }
    case Node::Kind::Array: return "sequence";
    case Node::Kind::Object: return "map";
    }
    return "value";
}

void invalid_type(const Context& ctx, const Node& value, std::string_view expected) {
    ctx.fail(value, "invalid type: " + describe(value) + ", expected " + std::string(expected));
}

// Floats use nlohmann's dump, which keeps .0 on whole numbers. Values that are not numbers give an
// empty string.
std::string number_to_text(const Node& value) {
    switch (value.kind) {
    case Node::Kind::Integer: return std::to_string(value.integer);
    case Node::Kind::Unsigned: return std::to_string(value.unsigned_);
    case Node::Kind::Float: return Ordered(value.number).dump();
    default: return {};
    }
}

std::string dump(const Ordered& value) { return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace quillora::json
