// SPDX-License-Identifier: MIT
#pragma once
#include "control.h"
#include <cstdint>
#include <memory>
#include <string>

namespace kv {

class Form;

// A menu of a window's menu bar, or an item in it. A caption "-" is a separator line.
class Menu {
public:
    Menu(Form& form, const std::string& caption);
    // An item; shortcut in the desktop's notation ("Ctrl+O", "F1"), empty for none.
    Menu(Menu& menu, const std::string& caption, const std::string& shortcut = {});
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    std::string Caption() const;
    // The check mark as a truth value: -1 checked, 0 not.
    std::int16_t Checked() const;
    void setChecked(std::int16_t checked);

    Event Click;

    struct Impl;
    Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace kv
