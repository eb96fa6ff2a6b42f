#pragma once
// Writing JSON text directly, for replies large enough that building a value tree first would
// cost more than the work itself (lists of tens of thousands of tracks).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillora::json {

/// Appends a JSON string literal; invalid UTF-8 becomes U+FFFD, as json::dump does.
void append_string(std::string& out, std::string_view text);
void append_optional_string(std::string& out, const std::optional<std::string>& text);
void append_optional_integer(std::string& out, const std::optional<std::int64_t>& value);
inline void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

}  // namespace quillora::json
