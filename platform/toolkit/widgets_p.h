// SPDX-License-Identifier: MIT
// The Qt side of the toolkit's controls.
#pragma once
#include "kv/color.h"
#include "kv/control.h"
#include "kv/font.h"
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

namespace kv::detail {

struct ControlImpl {
    explicit ControlImpl(QWidget* w)
        : widget(w)
    {
    }
    virtual ~ControlImpl();
    QPointer<QWidget> widget;
};

struct ContainerImpl {
    explicit ContainerImpl(QWidget* w)
        : inner(w)
    {
    }
    QPointer<QWidget> inner; // the widget that children are placed in
};

QColor toQColor(const Color& color);
// The definition's font on this desktop: a face that is not installed becomes one of like
// widths, or the desktop's sans serif, at the same size and weight.
QFont toQFont(const Font& font, const QFont& fallback);

// A control's place in its window's tab order (the definition's tab index) and how it takes
// the focus.
void joinTabOrder(QWidget* widget, int tabIndex, Qt::FocusPolicy policy = Qt::StrongFocus);

// The widget that a control's children are placed in.
inline QWidget* innerOf(Container& container) { return container.containerImpl().inner; }

} // namespace kv::detail
