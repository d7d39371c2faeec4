// SPDX-License-Identifier: MIT
#pragma once
#include "color.h"
#include "control.h"
#include "font.h"
#include <memory>
#include <string>

namespace kv {

struct UserControlSettings {
    std::string className;             // the registered class name, "Project.Class"
    Color backColor = colors::buttonFace;
    Font font;
};

// A control class of the program's own, placed on a window like the toolkit's controls. Its
// children are laid out in its own twip scale and cut by its edges. It takes the focus itself,
// at the instance's tab index.
class UserControl : public Control, public Container {
public:
    UserControl(Container& holder, const Place& place, const UserControlSettings& settings, int tabIndex = 0);
    ~UserControl() override;
    std::string className() const { return m_className; }

private:
    std::string m_className;
};

} // namespace kv
