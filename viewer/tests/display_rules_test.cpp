// SPDX-License-Identifier: MIT
#include "viewer/display_rules.h"
#include <gtest/gtest.h>
#include <kv/error.h>

using namespace korvanel;

namespace {
// Checks the sizing rules on plain numbers, with a viewing area of 389 by 277 shared by the scroll
// and fit cases. Tables of worked results run through parameterised tests, one row at a time,
// while the errors and the centring have tests of their own.
constexpr float areaW = 389, areaH = 277;

struct ScrollCase {
    float width, height;
    bool hShown;
    std::optional<int> hMax;
    bool vShown;
    std::optional<int> vMax;
};

class PlanScrollBarsTest : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(PlanScrollBarsTest, BarsScrollUntilTheLastColumnMeetsTheInnerEdge)
{
    const ScrollCase c = GetParam();
    const ScrollPlan plan = PlanScrollBars(c.width, c.height, areaW, areaH);
    EXPECT_EQ(plan.horizontal.shown, c.hShown);
    EXPECT_EQ(plan.vertical.shown, c.vShown);
    // maxValue gives 0 for a missing maximum, so presence is compared first; the assertion also
    // stops a wrong row before its values are compared.
    ASSERT_EQ(plan.horizontal.newMax.has_value(), c.hMax.has_value());
    ASSERT_EQ(plan.vertical.newMax.has_value(), c.vMax.has_value());
    if (c.hMax) {
        EXPECT_EQ(plan.horizontal.maxValue(), *c.hMax);
    }
    if (c.vMax) {
        EXPECT_EQ(plan.vertical.maxValue(), *c.vMax);
    }
}

// 1000 by 600 gives 1000 - 389 = 611 and 600 - 277 = 323. The last argument names each row, as in
// 1000x600, so no two rows may share a size.
INSTANTIATE_TEST_SUITE_P(Sizes, PlanScrollBarsTest,
    ::testing::Values(ScrollCase { 1000, 600, true, 611, true, 323 }, ScrollCase { 500, 300, true, 111, true, 23 },
        ScrollCase { 393, 281, true, 4, true, 4 },
        // Equal sizes hide both bars and write no maximum.
        ScrollCase { 389, 277, false, std::nullopt, false, std::nullopt },
        // A narrow picture gives the horizontal bar its own width; a low one leaves the vertical alone.
        ScrollCase { 200, 100, false, 200, false, std::nullopt },
        ScrollCase { 389, 1000, false, std::nullopt, true, 723 }),
    [](const auto& row) { return std::to_string(int(row.param.width)) + "x" + std::to_string(int(row.param.height)); });

TEST(PlanScrollBars, MaximumBeyondSixteenBitsIsAnOverflowWhenWritten)
{
    // 70000 - 389 = 69611 stays a float in the plan; only maxValue converts it and raises.
    const ScrollPlan plan = PlanScrollBars(70000, 100, areaW, areaH);
    EXPECT_TRUE(plan.horizontal.shown);
    try {
        (void)plan.horizontal.maxValue();
        FAIL() << "no overflow";
    } catch (const kv::Error& e) {
        EXPECT_EQ(e.number(), kv::ErrorNumber::Overflow);
    }
    // 33156 - 389 = 32767, the largest maximum that still fits.
    EXPECT_EQ(PlanScrollBars(33156, 100, areaW, areaH).horizontal.maxValue(), 32767);
}

struct FitCase {
    float width, height;
    int fittedWidth, fittedHeight;
};

class PlanFittedSizeTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(PlanFittedSizeTest, FitsWholeWithOneSideFilling)
{
    const FitCase c = GetParam();
    EXPECT_EQ(PlanFittedSize(areaW, areaH, c.width, c.height), (FittedSize { c.fittedWidth, c.fittedHeight }));
}

// For 640 by 480, 640 * 277 is less than 480 * 389, so the height fills: 277 * 640 / 480 = 369.3,
// hence 369.
INSTANTIATE_TEST_SUITE_P(Sizes, PlanFittedSizeTest,
    ::testing::Values(FitCase { 640, 480, 369, 277 }, FitCase { 480, 640, 208, 277 }, FitCase { 500, 500, 277, 277 },
        FitCase { 778, 389, 389, 194 }, // 194.5 goes to the even 194
        FitCase { 279, 554, 140, 277 }, // 139.5 goes to 140
        FitCase { 100, 50, 389, 194 }, // small pictures are enlarged
        FitCase { 10, 0, 389, 0 }, FitCase { 0, 10, 0, 277 }),
    [](const auto& row) { return std::to_string(int(row.param.width)) + "x" + std::to_string(int(row.param.height)); });

TEST(PlanFittedSize, ZeroByZeroFails)
{
    EXPECT_THROW(PlanFittedSize(areaW, areaH, 0, 0), kv::Error);
}

TEST(PlanCentredPanel, CentresThePanelAndCutsItEquallyWhenTooLarge)
{
    const PanelPlace big = PlanCentredPanel(19200, 8145, 12000, 5955);
    EXPECT_FLOAT_EQ(big.left, 19200 / 2.0f - 4072.5f);
    EXPECT_FLOAT_EQ(big.top, 12000 / 2.0f - 2977.5f);
    // The panel is 2145 wider than the window, so left is -2145 / 2 = -1072.5: half of the excess
    // is cut on each side.
    const PanelPlace small = PlanCentredPanel(6000, 8145, 3000, 5955);
    EXPECT_FLOAT_EQ(small.left, -1072.5f);
    EXPECT_FLOAT_EQ(small.top, -1477.5f);
}

} // namespace
