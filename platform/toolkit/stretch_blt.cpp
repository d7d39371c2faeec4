// SPDX-License-Identifier: MIT
#include "kv/stretch_blt.h"
#include "picture_box_p.h"
#include <QPainter>

namespace kv {

// Copies a rectangle from one picture box to another, scaled and mirrored as asked. The device
// context numbers lead to the boxes: a number without a box, or an operation other than SRCCOPY,
// gives 0, while a rectangle of no width or height gives 1 and draws nothing. The drawing goes
// into the destination's persistent image, made here if need be; a source without such an image is
// drawn from its background and picture.
std::int32_t StretchBlt(HDC hdcDest, std::int32_t xDest, std::int32_t yDest, std::int32_t wDest, std::int32_t hDest,
    HDC hdcSrc, std::int32_t xSrc, std::int32_t ySrc, std::int32_t wSrc, std::int32_t hSrc, std::int32_t rop)
{
    PictureBox::Impl* dest = detail::boxOfDc(hdcDest);
    PictureBox::Impl* src = detail::boxOfDc(hdcSrc);
    if (!dest || !src || rop != SRCCOPY)
        return 0;
    if (wDest == 0 || hDest == 0 || wSrc == 0 || hSrc == 0)
        return 1;

    // Mirrored rectangles (negative sizes) are normalised and the copy flipped.
    const bool flipX = (wDest < 0) != (wSrc < 0);
    const bool flipY = (hDest < 0) != (hSrc < 0);
    // A width of -20 at x 100 becomes the span from 80 to 100.
    QRectF target = QRectF(xDest, yDest, wDest, hDest).normalized();
    const QRectF source = QRectF(xSrc, ySrc, wSrc, hSrc).normalized();

    QImage& canvas = dest->materialize();
    QPainter painter(&canvas);
    painter.setClipRect(QRect(QPoint(0, 0), canvas.size()));
    if (flipX || flipY) {
        // Mirroring about the centre keeps the target in place: in a span from 80 to 100, x 80
        // goes to 100.
        painter.translate(target.center());
        painter.scale(flipX ? -1 : 1, flipY ? -1 : 1);
        painter.translate(-target.center());
    }
    const qreal sx = target.width() / source.width();
    const qreal sy = target.height() / source.height();
    if (src->canvas) {
        const QRectF whole(QPointF(0, 0), QSizeF(src->canvas->size()));
        // When a whole image shrinks, scaled() averages its pixels, which looks smoother than the
        // painter's interpolation.
        if (source == whole && target.size().toSize() != src->canvas->size()) {
            painter.drawImage(target.topLeft(),
                src->canvas->scaled(target.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, *src->canvas, source);
        }
    } else {
        // Straight from the source box's picture, decoded at the scale the copy needs.
        const QSize inner = src->innerSize();
        painter.save();
        painter.setClipRect(target, Qt::IntersectClip);
        // The whole source box in target coordinates: copying 100 pixels from x 10 into 50 at x 0
        // puts the box's left edge at -5, and the clip cuts off what lies outside the target.
        const QRectF sourceArea(target.left() - source.left() * sx, target.top() - source.top() * sy,
            inner.width() * sx, inner.height() * sy);
        painter.fillRect(sourceArea, src->back);
        if (!src->picture.isEmpty()) {
            const auto& data = src->picture.data();
            const QRectF pictureRect(QPointF(0, 0), QSizeF(data->size));
            const QRectF visible = pictureRect.intersected(source);
            if (!visible.isEmpty()) {
                const QRectF to(target.left() + (visible.left() - source.left()) * sx,
                    target.top() + (visible.top() - source.top()) * sy, visible.width() * sx, visible.height() * sy);
                data->draw(painter, to, visible);
            }
        }
        painter.restore();
    }
    painter.end();
    dest->inner->update();
    return 1;
}

} // namespace kv
