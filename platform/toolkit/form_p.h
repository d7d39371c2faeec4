// SPDX-License-Identifier: MIT
#pragma once
#include "kv/form.h"
#include "widgets_p.h"
#include <QMainWindow>
#include <functional>

namespace kv {

// Holds the Qt state behind a form: its settings, raw pointers to its window and surface that are
// null until set, and flags that start false; menus reach the menu bar through the window.
class FormWindow : public QMainWindow {
public:
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override;
};

class FormSurface : public QWidget {
public:
    using QWidget::QWidget;
    QColor back;

protected:
    void paintEvent(QPaintEvent* event) override;
};

struct Form::Impl {
    FormSettings settings;
    FormWindow* window = nullptr;
    FormSurface* surface = nullptr;
    bool counted = false;
    bool shownOnce = false;
    void hideNow();
};

} // namespace kv
