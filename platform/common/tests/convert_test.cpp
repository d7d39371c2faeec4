// SPDX-License-Identifier: MIT
#include <cmath>
#include <gtest/gtest.h>
#include <kv/convert.h>
#include <kv/error.h>
#include <limits>

namespace {

// Pins the rounding of fractional values, the range check that follows it, and the plain text of
// whole numbers.
TEST(Convert, WholeNumbersGoToTheNearestHalvesToEven)
{
    // 32767.4 lies above the 16-bit maximum yet passes, because it becomes 32767 before the range
    // is checked.
    const std::pair<double, int> cases[] = { { 196.5, 196 }, { 197.5, 198 }, { -0.5, 0 }, { -1.5, -2 }, { 2.4999, 2 },
        { 32767.4, 32767 }, { -32768.0, -32768 } };
    for (auto [value, whole] : cases)
        EXPECT_EQ(kv::toInt16(value), whole) << value;
    EXPECT_EQ(kv::toInt32(2147483647.0), 2147483647);
}

TEST(Convert, OutOfRangeOrNotANumberIsAnOverflow)
{
    // 32767.5 ties to the even 32768, one past the maximum; -32768.6 becomes -32769.
    for (double value : { 32767.5, -32768.6, 1e9, std::numeric_limits<double>::quiet_NaN() }) {
        try {
            kv::toInt16(value);
            FAIL() << value;
        } catch (const kv::Error& e) {
            EXPECT_EQ(e.number(), kv::ErrorNumber::Overflow);
        }
    }
    EXPECT_THROW(kv::toInt32(2147483647.5), kv::Error);
    EXPECT_EQ(kv::toText(-42), "-42");
    EXPECT_EQ(kv::toText(7), "7");
}

} // namespace
