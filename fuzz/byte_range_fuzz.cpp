// The Range header of an asset request. The first eight bytes give the file's size, the rest is
// the header's value (an input of fewer than eight bytes has no header at all).
//
// Checks: a partial answer lies inside the file and runs forwards; an empty file is never
// answered in part.

#include <cstring>

#include "fuzz_support.hpp"
#include "platform/byte_range.hpp"

using namespace quillora;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint64_t file_size = 0;
    std::optional<std::string_view> header;
    if (size >= sizeof file_size) {
        std::memcpy(&file_size, data, sizeof file_size);
        // Mostly small files, where the arithmetic near the end is easiest to get wrong.
        if (file_size & 1) file_size = (file_size >> 1) % 4096;
        header = fuzzing::as_text(data + sizeof file_size, size - sizeof file_size);
    }
    const platform::RangeDecision d = platform::decide_range(header, file_size);
    switch (d.status) {
    case platform::RangeDecision::Status::Partial:
        check(file_size > 0, "part of an empty file");
        check(d.range.first <= d.range.last, "range runs backwards");
        check(d.range.last < file_size, "range ends past the file");
        break;
    case platform::RangeDecision::Status::Whole:
        check(d.range.first == 0, "whole file not from its start");
        check(file_size == 0 || d.range.last == file_size - 1, "whole file not to its end");
        break;
    case platform::RangeDecision::Status::Unsatisfiable: break;
    }
    if (!header) check(d.status == platform::RangeDecision::Status::Whole, "no header but not the whole file");
    return 0;
}
