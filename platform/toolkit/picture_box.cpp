// SPDX-License-Identifier: MIT
#include "picture_box_p.h"
#include "kv/error.h"
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <map>
#include <qdrawutil.h>

namespace kv {

namespace {
// Shows a picture box as two nested widgets: a frame that draws the border, and an inner area that
// shows a background with either a picture or a persistent image on it. materialize() makes that
// image when something first draws into the box; from then on paint() and composed() use it in
// place of the picture, until setPicture() drops it. A shared table maps each box's device context
// number to its Impl, from the constructor until the destructor.
std::map<HDC, PictureBox::Impl*>& dcTable()
{
    static std::map<HDC, PictureBox::Impl*> table;
    return table;
}
// Counts up from box to box and is not reset, so a number kept after its box is gone finds
// nothing, not a newer box.
HDC nextDc = 0x1000;
} // namespace

PictureBox::Impl* detail::boxOfDc(HDC dc)
{
    auto it = dcTable().find(dc);
    return it == dcTable().end() ? nullptr : it->second;
}

void BoxFrame::paintEvent(QPaintEvent*)
{
    if (border == 0)
        return;
    QPainter painter(this);
    qDrawWinPanel(&painter, rect(), palette(), true);
}

void BoxInner::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    m_box->paint(painter, event->rect());
}

void PictureBox::Impl::paint(QPainter& painter, const QRect& area) const
{
    if (canvas) {
        painter.fillRect(area, back);
        painter.drawImage(area.topLeft(), *canvas, area);
        return;
    }
    painter.fillRect(area, back);
    if (!picture.isEmpty())
        picture.data()->draw(painter, QPointF(0, 0));
}

QImage PictureBox::Impl::composed() const
{
    if (canvas)
        return *canvas;
    // The bound below counts four bytes a pixel in 64 bits, where an int would overflow: 23164 by
    // 23164 passes, 23165 by 23165 is refused.
    const QSize size = innerSize();
    // A drawing too large to hold is refused before any of it is made (the loader's bound).
    if (qint64(size.width()) * size.height() * 4 > qint64(2047) * 1024 * 1024)
        throw Error(ErrorNumber::OutOfMemory)
            .explain("The picture box's drawing could not be made", "it is too large to hold in memory");
    // A picture that covers the box whole is shared, not copied.
    if (!picture.isEmpty() && picture.data()->size == size && !picture.data()->hasAlpha
        && picture.type() == PictureType::Bitmap)
        return picture.data()->fullImage();
    QImage image(size, QImage::Format_RGB32);
    image.fill(back);
    if (!picture.isEmpty()) {
        QPainter painter(&image);
        picture.data()->draw(painter, QPointF(0, 0));
    }
    return image;
}

// The reference is good only until setPicture() destroys the image, so it must not be kept between
// drawings.
QImage& PictureBox::Impl::materialize()
{
    if (!canvas) {
        QImage image = composed();
        // QPainter cannot draw on an indexed image; the two formats let through here can be
        // painted on.
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
            image = image.convertToFormat(QImage::Format_RGB32);
        canvas = std::move(image);
    }
    return *canvas;
}

PictureBox::PictureBox(Container& holder, const PictureBoxSettings& settings)
    : Control(holder, std::make_unique<detail::ControlImpl>(new BoxFrame(detail::innerOf(holder))), settings.place)
    , m_box(std::make_unique<Impl>())
{
    m_box->settings = settings;
    m_box->frame = static_cast<BoxFrame*>(impl().widget.data());
    m_box->frame->border = m_box->borderPx();
    detail::joinTabOrder(m_box->frame, settings.tabIndex);
    m_box->inner = new BoxInner(m_box->frame, m_box.get());
    // Qt then clears nothing before a paint event, so paint() has to fill the whole area with the
    // background first.
    m_box->inner->setAttribute(Qt::WA_OpaquePaintEvent);
    m_box->back = detail::toQColor(settings.backColor);
    m_box->dc = nextDc++;
    dcTable()[m_box->dc] = m_box.get();
    if (settings.scaleMode == ScaleMode::Pixels)
        setScale(1, 1);
    setContainerImpl(std::make_unique<detail::ContainerImpl>(m_box->inner));
    // placeChanged() uses the inner widget as soon as m_box is set, so the place is applied only
    // now that both exist.
    applyPlace();
    m_box->frame->setVisible(settings.visible);
    if (!settings.picture.isEmpty())
        setPicture(settings.picture);
}

PictureBox::~PictureBox() { dcTable().erase(m_box->dc); }

void PictureBox::placeChanged()
{
    if (!m_box)
        return;
    const int b = m_box->borderPx();
    const QSize outer = impl().widget->size();
    // An outer width of 100 with a 2-pixel border leaves 96; a width of 3 would give -1 and is
    // held at 0.
    const QSize inner(std::max(0, outer.width() - 2 * b), std::max(0, outer.height() - 2 * b));
    m_box->inner->setGeometry(b, b, inner.width(), inner.height());
    if (m_box->canvas && m_box->canvas->size() != inner) {
        // The persistent image keeps what was drawn; new parts take the background.
        QImage grown(inner, m_box->canvas->format());
        grown.fill(m_box->back);
        QPainter painter(&grown);
        painter.drawImage(0, 0, *m_box->canvas);
        painter.end();
        m_box->canvas = std::move(grown);
    }
    m_box->inner->update();
}

Picture PictureBox::picture() const { return m_box->picture; }

void PictureBox::setPicture(const Picture& picture)
{
    m_box->picture = picture;
    // Dropped before Move(), so that a resize has no old drawing to carry over.
    m_box->canvas.reset();
    if (m_box->settings.autoSize && !picture.isEmpty()) {
        const int b = m_box->borderPx();
        Move(Left(), Top(), float(picture.width() + 2 * b) * holder().unitsPerPixelX(),
            float(picture.height() + 2 * b) * holder().unitsPerPixelY());
    }
    m_box->inner->update();
}

// Takes over only the picture: what was drawn on the other box stays behind, and this box loses
// its own drawing.
PictureBox& PictureBox::operator=(const PictureBox& other)
{
    setPicture(other.picture());
    return *this;
}

PictureBox& PictureBox::operator=(const Picture& picture)
{
    setPicture(picture);
    return *this;
}

float PictureBox::ScaleWidth() const { return float(m_box->innerSize().width()) * unitsPerPixelX(); }
float PictureBox::ScaleHeight() const { return float(m_box->innerSize().height()) * unitsPerPixelY(); }

Picture PictureBox::Image() const { return Picture(detail::PictureData::fromImage(m_box->composed())); }

HDC PictureBox::hDC() { return m_box->dc; }

Color PictureBox::BackColor() const
{
    const QColor c = m_box->back;
    return Color::rgb(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()));
}

} // namespace kv
