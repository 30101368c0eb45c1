/*
 * Runs each frame layout, whether named or a template with escapes, through scaleFrame. It checks
 * both the exact bytes and the reported index where the weight digits begin.
 */
#include "devices/scale_frame.h"

#include <gtest/gtest.h>

namespace {

struct FrameCase {
    const char* format;
    long long weight;
    int digits;
    std::string frame;
    std::size_t weightAt;
};

class ScaleFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ScaleFrameTest, SendsTheLayoutWithTheWeightAndEscapes) {
    const FrameCase& c = GetParam();
    // The initial 99 ensures the test sees a value written by scaleFrame even when the expected
    // index is 0. For example, "comma" with 34560 and 6 digits gives "A1,+034560B", with the
    // digits starting at index 4.
    std::size_t weightAt = 99;
    EXPECT_EQ(zv::scaleFrame(zv::scaleFrameLayout(c.format), c.weight, c.digits, &weightAt), c.frame);
    EXPECT_EQ(weightAt, c.weightAt);
}

using namespace std::string_literals;
INSTANTIATE_TEST_SUITE_P(Layouts, ScaleFrameTest,
                         ::testing::Values(FrameCase{"comma", 34560, 6, "A1,+034560B", 4},
                                           FrameCase{"stx", -120, 6, "\x02-000120000000\x03"s, 2},
                                           FrameCase{"plain", 7, 6, "000007\r\n", 0},
                                           FrameCase{"A1\\xD6\\xD8+{weight}B", 34560, 6, "A1\xD6\xD8+034560B",
                                                     5},
                                           FrameCase{"\\\\{weight}\\x00|", 1234567, 6, "\\1234567\0|"s, 1},
                                           FrameCase{"{weight}", 12, 3, "012", 0}));

} // namespace
