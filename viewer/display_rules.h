// SPDX-License-Identifier: MIT
// The viewer's sizing rules, on plain sizes.
#pragma once
#include <cstdint>
#include <optional>

namespace korvanel {

// One scroll bar's part of a plan: shown or hidden, and the new maximum (before its 16-bit
// conversion, which happens when it is written) or none, which leaves Max as it was.
struct BarPlan {
    bool shown = false;
    std::optional<float> newMax;
    // The maximum as the bar takes it; raises the overflow error when it does not fit.
    std::int16_t maxValue() const;
};

struct ScrollPlan {
    BarPlan horizontal;
    BarPlan vertical;
};

// Which bars a picture at its own size needs in the viewing area, and how far each scrolls: a
// shown bar scrolls until the picture's last column (row) lies on the area's inner edge.
ScrollPlan PlanScrollBars(float pictureWidth, float pictureHeight, float areaWidth, float areaHeight);

struct FittedSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const FittedSize&) const = default;
};

// The size at which a picture is drawn scaled into the box: whole, proportions kept, one side
// filling the box. Raises the overflow error for a 0 by 0 source.
FittedSize PlanFittedSize(float boxWidth, float boxHeight, float sourceWidth, float sourceHeight);

// Where the centred panel goes in the window's inner area (all in twips).
struct PanelPlace {
    float left = 0;
    float top = 0;
};
PanelPlace PlanCentredPanel(float windowInnerWidth, float panelWidth, float windowInnerHeight, float panelInnerHeight);

} // namespace korvanel
