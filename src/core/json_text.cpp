/*
 * Writes a string as a quoted JSON literal. Runs of plain ASCII are copied in one append, and
 * quotes, backslashes and control bytes are escaped. Bytes from 0x80 up are decoded with
 * text::next_code_point, so valid UTF-8 passes through unchanged and each invalid byte becomes
 * U+FFFD. The optional helpers write null when they hold nothing.
 */
#include "core/json_text.hpp"

#include "core/text.hpp"

namespace quillora::json {

void append_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        // Plain characters go over in one piece: most texts are nothing else.
        std::size_t plain = i;
        while (plain < s.size()) {
            const auto b = static_cast<unsigned char>(s[plain]);
            // DEL (0x7F) counts as plain and is copied unescaped; only control bytes, quote,
            // backslash and non-ASCII bytes end the run.
            if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
            ++plain;
        }
        if (plain > i) {
            out.append(s.data() + i, plain - i);
            i = plain;
            continue;
        }
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t start = i;
            const char32_t cp = text::next_code_point(s, i);
            // next_code_point also gives 0xFFFD for a bad byte, but then it advances only one
            // byte, so a three-byte step means the input held a real encoded U+FFFD. For example,
            // C3 28 yields one replacement, and then '(' is copied as plain text.
            const bool real_replacement = cp == 0xFFFD && i - start == 3;
            if (cp == 0xFFFD && !real_replacement) out += "\xEF\xBF\xBD";
            else out.append(s.substr(start, i - start));
            continue;
        }
        ++i;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void append_optional_string(std::string& out, const std::optional<std::string>& text) {
    if (text) append_string(out, *text);
    else out += "null";
}

void append_optional_integer(std::string& out, const std::optional<std::int64_t>& value) {
    if (value) out += std::to_string(*value);
    else out += "null";
}

}  // namespace quillora::json
