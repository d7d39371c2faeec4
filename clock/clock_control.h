// SPDX-License-Identifier: MIT
// The clock on the skin panel: the current date and time, refreshed once a second.
#pragma once
#include <kv/controls.h>
#include <kv/user_control.h>

namespace korvanel {

class UserControl1 : public kv::UserControl {
public:
    UserControl1(kv::Container& host, const kv::Place& place, int tabIndex = 0);

    void Timer1_Timer();

    kv::Timer Timer1;
    kv::Label Label1;
};

} // namespace korvanel
