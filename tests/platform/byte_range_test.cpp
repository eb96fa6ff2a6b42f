/*
 * Table-driven checks of how a Range header and a file size decide between the whole body, one
 * partial range, or an unsatisfiable request.
 */
#include <gtest/gtest.h>

#include "platform/byte_range.hpp"

using namespace quillora::platform;
using Status = RangeDecision::Status;

// An absent header stands for a request without Range; range holds inclusive first and last byte
// offsets.
struct RangeCase {
    std::optional<std::string> header;
    std::uint64_t size;
    Status status;
    ByteRange range;
};

class Ranges : public testing::TestWithParam<RangeCase> {};

TEST_P(Ranges, Decide) {
    const auto& c = GetParam();
    auto d = decide_range(c.header ? std::optional<std::string_view>(*c.header) : std::nullopt, c.size);
    EXPECT_EQ(d.status, c.status);
    // The range is only compared for Partial results, since it has no meaning otherwise.
    if (c.status == Status::Partial) {
        EXPECT_EQ(d.range, c.range);
    }
}

INSTANTIATE_TEST_SUITE_P(All, Ranges,
                         testing::Values(RangeCase{std::nullopt, 100, Status::Whole, {}},
                                         RangeCase{"bytes=0-9", 100, Status::Partial, {0, 9}},
                                         RangeCase{"bytes=10-", 100, Status::Partial, {10, 99}},
                                         RangeCase{"bytes=90-200", 100, Status::Partial, {90, 99}},
                                         RangeCase{"bytes=-10", 100, Status::Partial, {90, 99}},
                                         RangeCase{"bytes=-500", 100, Status::Partial, {0, 99}},
                                         RangeCase{"bytes=100-", 100, Status::Unsatisfiable, {}},
                                         RangeCase{"bytes=0-", 0, Status::Unsatisfiable, {}},
                                         RangeCase{"bytes=-0", 100, Status::Unsatisfiable, {}},
                                         RangeCase{"bytes=5-2", 100, Status::Whole, {}},
                                         RangeCase{"bytes=0-1,5-6", 100, Status::Whole, {}},
                                         RangeCase{"items=0-1", 100, Status::Whole, {}},
                                         RangeCase{"bytes=x-1", 100, Status::Whole, {}}));
