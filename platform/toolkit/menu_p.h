// SPDX-License-Identifier: MIT
#pragma once
#include "kv/menu.h"
#include <QAction>
#include <QMenu>
#include <QPointer>

namespace kv {

struct Menu::Impl {
    QPointer<QMenu> menu;     // a menu of the menu bar
    QPointer<QAction> action; // the menu's or the item's entry
    bool checked = false;
};

} // namespace kv
