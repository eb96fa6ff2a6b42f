#pragma once
// How a value looks to the page: the TypeScript type that the page's generated contract gives
// it, and the records that type names, so that a generator can write each record's interface.
// Every kind of value and every record descriptor carries one; nothing else spells it.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::json {

struct RecordInfo;

struct TypeText {
    std::string text = "unknown";
    std::vector<const RecordInfo*> records;

    /// An array of this type: `string[]`, `(string | null)[]`.
    [[nodiscard]] TypeText list() const {
        const bool compound = text.find(' ') != std::string::npos;
        return {(compound ? "(" + text + ")" : text) + "[]", records};
    }
    /// This type or null (once).
    [[nodiscard]] TypeText or_null() const {
        if (text == "null" || text.ends_with(" | null") || text == "unknown") return *this;
        return {text + " | null", records};
    }
    /// One of the given texts: `'local' | 'cloud'`.
    [[nodiscard]] static TypeText literals(std::initializer_list<std::string_view> values) {
        std::string out;
        for (std::string_view value : values) {
            if (!out.empty()) out += " | ";
            out.append("'").append(value).append("'");
        }
        return {out, {}};
    }
};

/// One field of a record as the page sees it.
struct FieldInfo {
    std::string_view key;
    TypeText type;
    bool read = true;                ///< the reader takes the key (false: set by the back end only)
    bool required = true;            ///< the reader refuses the record without the key
    bool omitted_when_none = false;  ///< the writer leaves the key out when the value is none
};

/// A record as the page sees it. Records that the page only sends may be named apart from the
/// form the back end writes (the form written then carries fields the reader does not take).
struct RecordInfo {
    std::string_view name;
    std::string_view input_name;  ///< the name of the form read from the page; empty: `name`
    std::vector<FieldInfo> fields;

    [[nodiscard]] std::string_view read_name() const noexcept { return input_name.empty() ? name : input_name; }
};

}  // namespace quillora::json
