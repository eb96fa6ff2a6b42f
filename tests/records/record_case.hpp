#pragma once
// A table row for the service's records: the text the service (or the page) sends, and the JSON
// text the record is written back as, or "error: " and the reader's message.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/json_read.hpp"

namespace quillora::records_test {

struct RecordCase {
    std::string label;  // test name: letters, digits and underscores
    std::string input;
    std::string expected;
};

inline std::string case_name(const testing::TestParamInfo<RecordCase>& info) { return info.param.label; }

/// Reads `text` with the record and writes the result with `write`, or gives the reader's error.
template <class T, class Write>
std::string read_then_write(const json::Record<T>& record, std::string_view text, Write write) {
    try {
        return json::dump(write(record.parse(text)));
    } catch (const json::Error& e) {
        return std::string("error: ") + e.what();
    }
}

}  // namespace quillora::records_test
