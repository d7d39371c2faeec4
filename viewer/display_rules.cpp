// SPDX-License-Identifier: MIT
#include "display_rules.h"
#include <cmath>
#include <kv/convert.h>
#include <kv/error.h>

namespace korvanel {

std::int16_t BarPlan::maxValue() const { return kv::toInt16(newMax.value_or(0)); }

ScrollPlan PlanScrollBars(float pictureWidth, float pictureHeight, float areaWidth, float areaHeight)
{
    ScrollPlan plan;
    if (pictureWidth > areaWidth)
        plan.horizontal = { true, pictureWidth - areaWidth };
    else if (pictureWidth < areaWidth)
        plan.horizontal = { false, pictureWidth };
    // At equal widths the bar is hidden and its maximum left alone.

    if (pictureHeight > areaHeight)
        plan.vertical = { true, pictureHeight - areaHeight };
    return plan;
}

namespace {
// Single-precision product first, then the quotient; 0 / 0 is the overflow error.
float scaled(float filled, float other, float side)
{
    const float product = filled * other;
    if (side == 0.0f && product == 0.0f)
        kv::raise(kv::ErrorNumber::Overflow);
    if (side == 0.0f)
        kv::raise(kv::ErrorNumber::DivisionByZero);
    return product / side;
}
} // namespace

FittedSize PlanFittedSize(float boxWidth, float boxHeight, float sourceWidth, float sourceHeight)
{
    float fittedWidth, fittedHeight;
    // The side to fill is the one on which the picture is relatively larger than the box.
    if (sourceWidth * boxHeight > sourceHeight * boxWidth) {
        fittedWidth = boxWidth;
        fittedHeight = scaled(fittedWidth, sourceHeight, sourceWidth);
    } else {
        fittedHeight = boxHeight;
        fittedWidth = scaled(fittedHeight, sourceWidth, sourceHeight);
    }
    return { kv::toInt32(fittedWidth), kv::toInt32(fittedHeight) };
}

PanelPlace PlanCentredPanel(float windowInnerWidth, float panelWidth, float windowInnerHeight, float panelInnerHeight)
{
    // Both halves in double precision first, then the difference, then single precision.
    const double left = double(windowInnerWidth) / 2 - double(panelWidth) / 2;
    const double top = double(windowInnerHeight) / 2 - double(panelInnerHeight) / 2;
    return { float(left), float(top) };
}

} // namespace korvanel
