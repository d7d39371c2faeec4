// SPDX-License-Identifier: MIT
#include "clock_control.h"
#include <kv/convert.h>
#include <kv/services.h>

namespace korvanel {

namespace {
// Shows the current time as centred white text on black: a one-second timer drives the handler
// that rewrites the label, which stays empty until the first tick.
kv::UserControlSettings definition()
{
    kv::UserControlSettings s;
    s.className = "Korvanel.UserControl1";
    s.font = { .name = "System", .size = 9.75, .weight = 700, .charset = 161 };
    return s;
}
} // namespace

// Places count 15 units to a pixel, so the label's 1935 by 975 becomes 129 by 65.
UserControl1::UserControl1(kv::Container& host, const kv::Place& place, int tabIndex)
    : kv::UserControl(host, place, definition(), tabIndex)
    , Timer1(*this, 1000)
    , Label1(*this,
          { .place = { 30, 30, 1935, 975 },
              .alignment = 2,
              .backStyle = 1,
              .backColor = kv::colors::black,
              .foreColor = kv::colors::white,
              .font = { .name = "MS Sans Serif", .size = 8.25, .weight = 400, .charset = 161 } })
{
    Timer1.Tick = [this] { Timer1_Timer(); };
}

// Reads the clock afresh instead of counting ticks, so ticks missed during a block leave no lag.
void UserControl1::Timer1_Timer() { Label1.setCaption(kv::toText(kv::services().clock->now())); }

} // namespace korvanel
