#pragma once
// The Range header of a request for a local file, for the audio element's seeking.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillora::platform {

struct ByteRange {
    std::uint64_t first;
    std::uint64_t last;  ///< inclusive
    bool operator==(const ByteRange&) const = default;
};

struct RangeDecision {
    enum class Status { Whole, Partial, Unsatisfiable };  ///< 200, 206, 416
    Status status;
    ByteRange range;  ///< for Partial
};

/// Reads "bytes=a-b", "bytes=a-" and "bytes=-n" against a file of `size` bytes. A missing or
/// malformed header, or one with several ranges, serves the whole file; a range that starts past
/// the end is unsatisfiable.
[[nodiscard]] RangeDecision decide_range(std::optional<std::string_view> header, std::uint64_t size);

}  // namespace quillora::platform
