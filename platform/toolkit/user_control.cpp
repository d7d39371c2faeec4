// SPDX-License-Identifier: MIT
#include "kv/user_control.h"
#include "widgets_p.h"

namespace kv {

// Makes a user control out of one plain widget that serves both as a control in its holder and as
// the container of its own children. A font without a name leaves the widget's font as it is.
UserControl::UserControl(Container& holder, const Place& place, const UserControlSettings& settings, int tabIndex)
    : Control(holder, std::make_unique<detail::ControlImpl>(new QWidget(detail::innerOf(holder))), place)
    , m_className(settings.className)
{
    QWidget* widget = impl().widget;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, detail::toQColor(settings.backColor));
    widget->setPalette(palette);
    // Without this Qt would not paint the palette's window colour behind a child widget.
    widget->setAutoFillBackground(true);
    widget->setObjectName(QString::fromStdString(settings.className));
    detail::joinTabOrder(widget, tabIndex);
    if (!settings.font.name.empty())
        widget->setFont(detail::toQFont(settings.font, widget->font()));
    setContainerImpl(std::make_unique<detail::ContainerImpl>(widget));
    applyPlace();
}

UserControl::~UserControl() = default;

} // namespace kv
