// SPDX-License-Identifier: MIT
#include "widgets_p.h"
#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace kv {

namespace detail {

// The widget goes with its control. Deleting a null pointer does nothing, so a control without a
// widget needs no check here.
ControlImpl::~ControlImpl()
{
    delete widget.data();
}

QColor toQColor(const Color& color)
{
    // System colours are looked up at the time of the call, so a colour already given to a widget
    // does not follow a later palette change.
    const QPalette palette = QApplication::palette();
    switch (color.system) {
    case SystemColor::ButtonFace: return palette.color(QPalette::Button);
    case SystemColor::WindowText: return palette.color(QPalette::WindowText);
    case SystemColor::HighlightText: return palette.color(QPalette::HighlightedText);
    case SystemColor::ButtonText: return palette.color(QPalette::ButtonText);
    case SystemColor::None: break;
    }
    return QColor(color.red, color.green, color.blue);
}

namespace {
// Faces that the definitions name but Linux lacks, and an installed face whose widths come
// close: the layout's label sizes were made for the original's widths. "MS Sans Serif" at
// 8.25 points is 6 pixels a digit; DejaVu Sans Condensed at the same size is too, where plain
// DejaVu Sans is 7 and pushes a 12-hour time off its one line.
struct Substitute {
    const char* name;
    const char* family;
    int stretch;
};
constexpr Substitute substitutes[] = {
    { "MS Sans Serif", "DejaVu Sans", QFont::SemiCondensed },
};
} // namespace

QFont toQFont(const Font& font, const QFont& fallback)
{
    // The fallback supplies what the definition leaves out: an empty name keeps its family and a
    // size of zero or less keeps its size. Weight and the style flags are overwritten in every
    // case.
    QFont result = fallback;
    if (!font.name.empty()) {
        const QString family = QString::fromStdString(font.name);
        const auto substitute = std::find_if(std::begin(substitutes), std::end(substitutes),
            [&](const Substitute& s) { return family.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0; });
        // An installed face is preferred to its substitute, so the table matters only where the
        // named face is absent.
        if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
            result.setFamily(family);
        } else if (substitute != std::end(substitutes)) {
            // Without the condensed face, DejaVu Sans is narrowed to the same width.
            result.setFamilies({ QString::fromLatin1(substitute->family), "sans-serif" });
            result.setStretch(substitute->stretch);
        } else {
            result.setFamilies({ QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), "DejaVu Sans", "sans-serif" });
        }
    }
    if (font.size > 0)
        result.setPointSizeF(font.size);
    // Weights are cut down to a multiple of ten and held between 100 and 900: 457 becomes 450, and
    // 0 becomes 100.
    result.setWeight(QFont::Weight(std::clamp(font.weight / 10 * 10, 100, 900)));
    result.setItalic(font.italic);
    result.setUnderline(font.underline);
    result.setStrikeOut(font.strikethrough);
    return result;
}

// The property is what applyTabOrder() in form.cpp sorts by when the form is first shown. A policy
// without the Tab bit leaves the widget out of that order.
void joinTabOrder(QWidget* widget, int tabIndex, Qt::FocusPolicy policy)
{
    widget->setFocusPolicy(policy);
    widget->setProperty("kvTabIndex", tabIndex);
}

} // namespace detail

namespace {
int toPixels(float value, float unitsPerPixel) { return int(std::lround(value / unitsPerPixel)); }
} // namespace

// Places arrive in twips and are kept in the holder's scale units, so the holder's scale must be
// set before its controls are made. The widget is not moved here: derived constructors call
// applyPlace() themselves. The holder is kept by pointer and must outlive any later move.
Control::Control(Container& holder, std::unique_ptr<detail::ControlImpl> impl, const Place& place)
    : m_holder(&holder)
    , m_impl(std::move(impl))
    , m_left(place.left / twipsPerPixel * holder.unitsPerPixelX())
    , m_top(place.top / twipsPerPixel * holder.unitsPerPixelY())
    , m_width(place.width / twipsPerPixel * holder.unitsPerPixelX())
    , m_height(place.height / twipsPerPixel * holder.unitsPerPixelY())
{
}

Control::~Control() = default;

void Control::applyPlace()
{
    QWidget* w = m_impl->widget;
    if (!w)
        return;
    const float ux = m_holder->unitsPerPixelX(), uy = m_holder->unitsPerPixelY();
    const int left = toPixels(m_left, ux), top = toPixels(m_top, uy);
    // Edges are rounded, so a control's size in pixels does not drift with its place.
    const int right = toPixels(m_left + m_width, ux), bottom = toPixels(m_top + m_height, uy);
    // At one unit per pixel, left 10.4 and width 5.2 give edges 10 and 16, so 6 pixels. Controls
    // that share an edge value therefore meet without a gap or overlap.
    w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
    // Called after the geometry is set, so the hook can rely on the widget's new size.
    placeChanged();
}

float Control::Left() const { return m_left; }
float Control::Top() const { return m_top; }
float Control::Width() const { return m_width; }
float Control::Height() const { return m_height; }
void Control::setLeft(float value) { m_left = value; applyPlace(); }
void Control::setTop(float value) { m_top = value; applyPlace(); }
// Negative sizes are stored as zero, so Width() then reads back 0 and not the value passed in.
void Control::setWidth(float value) { m_width = std::max(0.0f, value); applyPlace(); }
void Control::setHeight(float value) { m_height = std::max(0.0f, value); applyPlace(); }

void Control::Move(float left, float top)
{
    m_left = left;
    m_top = top;
    applyPlace();
}

// Stores all four values before a single applyPlace(), so the widget never passes through a
// half-changed place.
void Control::Move(float left, float top, float width, float height)
{
    m_left = left;
    m_top = top;
    m_width = std::max(0.0f, width);
    m_height = std::max(0.0f, height);
    applyPlace();
}

// Asks isHidden() and not isVisible(), so a control that was not hidden itself still counts as
// visible while its window is not shown.
bool Control::Visible() const { return m_impl->widget && !m_impl->widget->isHidden(); }

void Control::setVisible(bool visible)
{
    if (m_impl->widget)
        m_impl->widget->setVisible(visible);
}

void Control::setToolTipText(const std::string& text)
{
    if (m_impl->widget)
        m_impl->widget->setToolTip(QString::fromStdString(text));
}

void Control::ZOrder(int position)
{
    if (!m_impl->widget)
        return;
    // Zero brings the control to the front of its siblings; any other position sends it to the
    // back.
    if (position == 0)
        m_impl->widget->raise();
    else
        m_impl->widget->lower();
}

Container::Container() = default;
Container::~Container() = default;

void Container::setContainerImpl(std::unique_ptr<detail::ContainerImpl> impl) { m_containerImpl = std::move(impl); }

} // namespace kv
