// SPDX-License-Identifier: MIT
#include "kv/controls.h"
#include "kv/error.h"
#include "kv/program.h"
#include "picture_p.h"
#include "widgets_p.h"
#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QTimer>

namespace kv {

// ---- scroll bars

class KvScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    // The value at the start of a drag, compared on release to decide whether the drag changed
    // anything.
    int pressedValue = 0;
};

struct ScrollBar::Impl {
    // Not owned: ControlImpl deletes the widget. This is a typed pointer to the same object.
    KvScrollBar* bar = nullptr;
};

ScrollBar::ScrollBar(Container& holder, Orientation orientation, const ScrollBarSettings& s)
    : Control(holder,
        std::make_unique<detail::ControlImpl>(new KvScrollBar(
            orientation == Orientation::Horizontal ? Qt::Horizontal : Qt::Vertical, detail::innerOf(holder))),
        s.place)
    , m_bar(std::make_unique<Impl>())
{
    auto* bar = static_cast<KvScrollBar*>(impl().widget.data());
    m_bar->bar = bar;
    // The range comes before the value because Qt clamps a value to the range in force. The
    // signals are connected further down, so these first settings dispatch no Change.
    bar->setRange(s.min, s.max);
    bar->setValue(s.value);
    bar->setSingleStep(s.smallChange);
    bar->setPageStep(s.largeChange);
    detail::joinTabOrder(bar, s.tabIndex, Qt::TabFocus);
    // Scroll while the thumb is dragged; Change once the value has changed, and at the end of a drag.
    QObject::connect(bar, &QScrollBar::sliderMoved, bar, [this](int) { dispatch(Scroll); });
    QObject::connect(bar, &QScrollBar::sliderPressed, bar, [bar] { bar->pressedValue = bar->value(); });
    // Changes during a drag are held back by the valueChanged handler below, so this reports them
    // once. A drag from 10 to 40 dispatches one Change; a drag that ends back at 10 dispatches
    // none.
    QObject::connect(bar, &QScrollBar::sliderReleased, bar, [this, bar] {
        if (bar->value() != bar->pressedValue)
            dispatch(Change);
    });
    // This also runs when code sets the value, so setValue() dispatches Change if the value
    // differs from the current one.
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [this, bar](int) {
        if (!bar->isSliderDown())
            dispatch(Change);
    });
    applyPlace();
}

ScrollBar::~ScrollBar() = default;

std::int16_t ScrollBar::Value() const
{
    // While the thumb is dragged, Value follows the thumb.
    QScrollBar* bar = m_bar->bar;
    return std::int16_t(bar->isSliderDown() ? bar->sliderPosition() : bar->value());
}
void ScrollBar::setValue(std::int16_t value)
{
    // Qt would silently clamp a value outside the range. Here it throws, and the bar stays where
    // it was.
    if (value < m_bar->bar->minimum() || value > m_bar->bar->maximum())
        throw Error(ErrorNumber::InvalidProperty)
            .explain("The scroll bar could not be moved", "the value lies outside its range");
    m_bar->bar->setValue(value);
}
std::int16_t ScrollBar::Max() const { return std::int16_t(m_bar->bar->maximum()); }
// Lowering the maximum below the current value pulls the value down with it, which dispatches
// Change when no drag is under way.
void ScrollBar::setMax(std::int16_t value) { m_bar->bar->setMaximum(value); }
std::int16_t ScrollBar::Min() const { return std::int16_t(m_bar->bar->minimum()); }
std::int16_t ScrollBar::SmallChange() const { return std::int16_t(m_bar->bar->singleStep()); }
std::int16_t ScrollBar::LargeChange() const { return std::int16_t(m_bar->bar->pageStep()); }

// ---- command buttons

namespace {

class KvButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Drawn only when graphical is set; otherwise the button paints as a normal QPushButton and
    // ignores it.
    Picture face;
    bool graphical = false;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!graphical) {
            QPushButton::paintEvent(event);
            return;
        }
        // A graphical button shows its face centred, cut by its edges, pushed in while down.
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
        if (!face.isEmpty()) {
            const int shift = isDown() ? 1 : 0;
            // A 30-pixel face on a 40-pixel button starts at 5, or at 6 while pressed. A 50-pixel
            // face starts at -5, so both sides are cut evenly.
            const QPoint at((width() - face.width()) / 2 + shift, (height() - face.height()) / 2 + shift);
            face.data()->draw(painter, QPointF(at));
        }
        if (hasFocus()) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            option.rect = rect().adjusted(2, 2, -2, -2);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
    }
};

// Default and Cancel buttons: Enter presses the default unless another button has the focus;
// Esc presses the cancel button.
void wireDefaultKeys(QWidget* window, QPushButton* button, bool isDefault, bool isCancel)
{
    if (isCancel) {
        // The shortcut belongs to the window, so it works whichever child has the focus. The
        // button is the connection's context, so the connection ends when the button is destroyed.
        auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        QObject::connect(esc, &QShortcut::activated, button, [button] { button->click(); });
    }
    if (isDefault) {
        // Return is the main key and Enter the one on the keypad; Qt tells them apart, so each
        // needs its own shortcut.
        for (int key : { int(Qt::Key_Return), int(Qt::Key_Enter) }) {
            auto* enter = new QShortcut(QKeySequence(key), window);
            QObject::connect(enter, &QShortcut::activated, button, [button, window] {
                // The cast gives null when the focus is on something other than a push button,
                // such as a scroll bar, and the default button is clicked then.
                auto* focused = qobject_cast<QPushButton*>(window->focusWidget());
                (focused && focused != button ? focused : button)->click();
            });
        }
    }
}

} // namespace

CommandButton::CommandButton(Container& holder, const CommandButtonSettings& s)
    : Control(holder, std::make_unique<detail::ControlImpl>(new KvButton(detail::innerOf(holder))), s.place)
{
    auto* button = static_cast<KvButton*>(impl().widget.data());
    button->setText(QString::fromStdString(s.caption));
    // Style 1 switches to the painting in KvButton, which shows the face and not the caption.
    button->graphical = s.style == 1;
    button->face = s.picture;
    // Enter is left to wireDefaultKeys(), so Qt's own auto-default handling is turned off.
    button->setAutoDefault(false);
    detail::joinTabOrder(button, s.tabIndex);
    if (!s.toolTipText.empty())
        button->setToolTip(QString::fromStdString(s.toolTipText));
    // window() is read now and the shortcuts stay with that window, so the holder must already sit
    // inside its final one.
    if (s.isDefault || s.isCancel)
        wireDefaultKeys(button->window(), button, s.isDefault, s.isCancel);
    QObject::connect(button, &QPushButton::clicked, button, [this] { dispatch(Click); });
    applyPlace();
}

CommandButton::~CommandButton() = default;
std::string CommandButton::Caption() const { return static_cast<QPushButton*>(impl().widget.data())->text().toStdString(); }
void CommandButton::setFocus() { impl().widget->setFocus(Qt::OtherFocusReason); }
bool CommandButton::hasFocus() const { return impl().widget->hasFocus(); }

// ---- labels, images, lines

Label::Label(Container& holder, const LabelSettings& s)
    : Control(holder, std::make_unique<detail::ControlImpl>(new QLabel(detail::innerOf(holder))), s.place)
{
    auto* label = static_cast<QLabel*>(impl().widget.data());
    // Markup in a caption is shown as typed and not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(QString::fromStdString(s.caption));
    // 2 centres and 1 aligns right; any other value aligns left.
    const Qt::Alignment horizontal = s.alignment == 2 ? Qt::AlignHCenter : s.alignment == 1 ? Qt::AlignRight : Qt::AlignLeft;
    label->setAlignment(horizontal | Qt::AlignTop);
    label->setMargin(0);
    label->setContentsMargins(0, 0, 0, 0);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, detail::toQColor(s.foreColor));
    palette.setColor(QPalette::Window, detail::toQColor(s.backColor));
    label->setPalette(palette);
    // The background colour shows only with back style 1; otherwise the holder shows through the
    // label.
    label->setAutoFillBackground(s.backStyle == 1);
    label->setFont(detail::toQFont(s.font, label->font()));
    // Mouse events pass through to the widget beneath, so labels do not take clicks.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Set directly and not through joinTabOrder(), which would also give the label a focus policy.
    // applyTabOrder() passes over widgets without Tab focus.
    label->setProperty("kvTabIndex", s.tabIndex);
    applyPlace();
}

Label::~Label() = default;
std::string Label::Caption() const { return static_cast<QLabel*>(impl().widget.data())->text().toStdString(); }
void Label::setCaption(const std::string& caption)
{
    static_cast<QLabel*>(impl().widget.data())->setText(QString::fromStdString(caption));
}

namespace {
class ImageWidget : public QWidget {
public:
    using QWidget::QWidget;
    Picture picture;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (picture.isEmpty())
            return;
        QPainter painter(this);
        // Drawn from the top left corner without scaling to the widget, whose edges cut off what
        // does not fit.
        picture.data()->draw(painter, QPointF(0, 0));
    }
};

class LineWidget : public QWidget {
public:
    using QWidget::QWidget;
    QPoint from, to; // the end points in the widget's pixels; the last point is not drawn
    QColor color;
    int penWidth = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (from.y() == to.y() || from.x() == to.x()) {
            // Straight lines as whole pixel rows or columns: a wide pen covers width rows, the
            // one of the line and those above (or left of) it.
            const int lo = penWidth / 2, hi = penWidth - lo;
            // QRect's corner points are inclusive, hence the -1 terms: a line from x 10 to x 20
            // covers columns 10 to 19. With pen width 2, lo and hi are both 1 and the rows are y -
            // 1 and y; with width 3 they run from y - 1 to y + 1.
            QRect band = from.y() == to.y()
                ? QRect(QPoint(std::min(from.x(), to.x()), from.y() - lo), QPoint(std::max(from.x(), to.x()) - 1, from.y() + hi - 1))
                : QRect(QPoint(from.x() - lo, std::min(from.y(), to.y())), QPoint(from.x() + hi - 1, std::max(from.y(), to.y()) - 1));
            painter.fillRect(band, color);
            return;
        }
        // Slanted lines cannot be filled as one rectangle, so they go through the pen.
        painter.setPen(QPen(color, penWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(from, to);
    }
};
} // namespace

Image::Image(Container& holder, const ImageSettings& s)
    : Control(holder, std::make_unique<detail::ControlImpl>(new ImageWidget(detail::innerOf(holder))), s.place)
{
    auto* widget = static_cast<ImageWidget*>(impl().widget.data());
    widget->picture = s.picture;
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyPlace();
}

Image::~Image() = default;
Picture Image::picture() const { return static_cast<ImageWidget*>(impl().widget.data())->picture; }

namespace {
// The line's end points in the holder's pixels, and the pixel box that its pen covers.
int linePixel(float twips) { return int(std::lround(twips / twipsPerPixel)); }
// normalized() lets either end come first, and the padding leaves room for the pen. A line from
// (10, 20) to (50, 20) of width 1 has pad 1, so its box starts at (9, 19) and measures 43 by 3
// pixels.
QRect lineBox(const LineSettings& s)
{
    const int w = std::max(1, s.borderWidth), pad = w / 2 + 1;
    const QRect ends = QRect(QPoint(linePixel(s.x1), linePixel(s.y1)), QPoint(linePixel(s.x2), linePixel(s.y2))).normalized();
    return ends.adjusted(-pad, -pad, pad, pad);
}
// Converts the pixel box back to twips, because the Control constructor expects its place in them.
Place lineBounds(const LineSettings& s)
{
    const QRect box = lineBox(s);
    return { float(box.left()) * twipsPerPixel, float(box.top()) * twipsPerPixel, float(box.width()) * twipsPerPixel,
        float(box.height()) * twipsPerPixel };
}
} // namespace

Line::Line(Container& holder, const LineSettings& s)
    : Control(holder, std::make_unique<detail::ControlImpl>(new LineWidget(detail::innerOf(holder))), lineBounds(s))
{
    auto* widget = static_cast<LineWidget*>(impl().widget.data());
    widget->color = detail::toQColor(s.borderColor);
    // The same minimum of 1 as in lineBox(), so the pen matches the room reserved for it.
    widget->penWidth = std::max(1, s.borderWidth);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyPlace();
    // The end points are made relative to the box that placed the widget: (10, 20) with origin (9,
    // 19) becomes (1, 1). Both uses must take the box from lineBox(), or the line would be shifted
    // inside its widget.
    const QPoint origin = lineBox(s).topLeft();
    widget->from = QPoint(linePixel(s.x1), linePixel(s.y1)) - origin;
    widget->to = QPoint(linePixel(s.x2), linePixel(s.y2)) - origin;
}

Line::~Line() = default;

// ---- timers

struct Timer::Impl {
    // The timer is a child of the holder's widget, which may delete it first. QPointer then turns
    // null, so the destructor does not delete it twice.
    QPointer<QTimer> timer;
};

Timer::Timer(Container& holder, int intervalMs, bool enabled)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->timer = new QTimer(detail::innerOf(holder));
    m_impl->timer->setInterval(intervalMs);
    // Ticks missed while the thread is busy are lost, not caught up.
    m_impl->timer->setTimerType(Qt::CoarseTimer);
    QObject::connect(m_impl->timer, &QTimer::timeout, m_impl->timer, [this] { dispatch(Tick); });
    // A QTimer with interval 0 would fire on every pass of the event loop, so such a timer is left
    // stopped even when enabled is true.
    if (enabled && intervalMs > 0)
        m_impl->timer->start();
}

Timer::~Timer() { delete m_impl->timer.data(); }
int Timer::Interval() const { return m_impl->timer->interval(); }
// Reports whether the timer is running, so one made with enabled true and interval 0 reads as
// false.
bool Timer::Enabled() const { return m_impl->timer->isActive(); }

} // namespace kv
