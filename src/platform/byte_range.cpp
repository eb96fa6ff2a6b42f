/*
 * Reads one Range header of the form bytes=a-b, bytes=a- or bytes=-n against a file's size and
 * decides between the whole file, a partial span and an unsatisfiable range. Helpers strip spaces
 * and tabs from both ends and read a field only when it is a complete unsigned decimal number.
 */
#include "platform/byte_range.hpp"

#include <charconv>

namespace quillora::platform {

namespace {
std::optional<std::uint64_t> number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Trailing characters reject the field, so "12x" is none rather than 12; from_chars also fails
    // on a number too large for 64 bits.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string_view strip(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}
}  // namespace

RangeDecision decide_range(std::optional<std::string_view> header, std::uint64_t size) {
    // For an empty file the whole range is {0, 0}.
    const RangeDecision whole{RangeDecision::Status::Whole, {0, size ? size - 1 : 0}};
    if (!header) return whole;
    std::string_view h = strip(*header);
    // The "bytes=" prefix is matched case-sensitively.
    if (h.substr(0, 6) != "bytes=") return whole;
    h = strip(h.substr(6));
    if (h.find(',') != std::string_view::npos) return whole;
    const auto dash = h.find('-');
    if (dash == std::string_view::npos) return whole;
    const std::string_view first_text = strip(h.substr(0, dash));
    const std::string_view last_text = strip(h.substr(dash + 1));
    const auto a = number(first_text);
    const auto b = number(last_text);
    // A side that is present but is not a number makes the header malformed, which serves the
    // whole file.
    if ((!first_text.empty() && !a) || (!last_text.empty() && !b)) return whole;
    const RangeDecision unsatisfiable{RangeDecision::Status::Unsatisfiable, {0, 0}};
    if (!a) {
        if (!b) return whole;
        if (*b == 0 || size == 0) return unsatisfiable;  // "bytes=-0" selects nothing
        // A suffix longer than the file is clamped: with size 100, "bytes=-10" gives 90-99 and
        // "bytes=-500" gives 0-99.
        const std::uint64_t n = *b > size ? size : *b;
        return {RangeDecision::Status::Partial, {size - n, size - 1}};
    }
    // A reversed range such as "bytes=5-3" is ignored and the whole file is served.
    if (b && *b < *a) return whole;
    if (*a >= size) return unsatisfiable;
    // An open end, or an end past the file, is clamped: with size 100, both "bytes=50-" and
    // "bytes=50-200" give 50-99.
    const std::uint64_t last = (!b || *b >= size) ? size - 1 : *b;
    return {RangeDecision::Status::Partial, {*a, last}};
}

}  // namespace quillora::platform
