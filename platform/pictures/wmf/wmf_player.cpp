// SPDX-License-Identifier: MIT
// Plays a metafile's records onto a QPainter as vector drawing. The device context of the
// original platform is kept as plain state (mapping, selected objects, colours, modes, clip);
// each drawing record maps its logical coordinates through that state into the target.
// Here: the record switch and the shape, bitmap and region records.
#include "codec/codec.h"
#include "wmf/wmf_bitmap.h"
#include "wmf/wmf_player.h"

#include <QPaintEngine>
#include <QPainterPath>

// The threshold is warnings, so the debug lines about escapes stay silent unless this category is
// switched on.
Q_LOGGING_CATEGORY(lcWmf, "kv.codec.wmf.play", QtWarningMsg)

namespace kv::codec::wmf {

namespace {

// A ternary raster operation's index (bits 16..23) seen as a binary one between
// "source" (the bitmap, or the brush when there is none) and the destination.
bool ropUsesSource(std::uint32_t rop)
{
    // The index is a truth table whose entry number is made of pattern (4), source (2) and
    // destination (1). Shifting by 2 lines up entries that differ only in the source bit, and any
    // difference means the source matters. SRCCOPY, 0xCC, gives 0x33; PATCOPY, 0xF0, gives 0.
    const unsigned i = (rop >> 16) & 0xFF;
    return (((i >> 2) ^ i) & 0x33) != 0;
}
bool ropUsesPattern(std::uint32_t rop)
{
    // The same test for the pattern bit, whose entries lie four apart: PATCOPY, 0xF0, gives 0x0F,
    // while SRCCOPY, 0xCC, gives 0.
    const unsigned i = (rop >> 16) & 0xFF;
    return (((i >> 4) ^ i) & 0x0F) != 0;
}
int rop2OfPatternRop(std::uint32_t rop)
{
    // Picks the entries with the source bit clear, numbers 0, 1, 4 and 5, and packs them into four
    // bits. Binary codes count from 1, so PATCOPY, 0xF0, packs to 12 and gives 13, the plain copy.
    const unsigned i = (rop >> 16) & 0xFF;
    return 1 + int((i & 1) | (i & 2) | ((i >> 2) & 4) | ((i >> 2) & 8));
}
int rop2OfSourceRop(std::uint32_t rop)
{
    // Without a pattern both halves of the table agree and the low one serves. With one, the upper
    // half is used, which treats the brush as all ones: MERGECOPY, 0xC0, becomes 13, a plain copy
    // of the bitmap.
    const unsigned i = (rop >> 16) & 0xFF;
    return 1 + int(ropUsesPattern(rop) ? (i >> 4) & 0x0F : i & 0x0F);
}

} // namespace

void Player::play()
{
    m_painter.save();
    // Kept because drawBitmap() replaces the painter's transform to mirror a picture and has to
    // put this one back.
    m_baseTransform = m_painter.transform();
    m_baseClip = QRegion(m_target.toAlignedRect());
    // Later clips replace the painter's clip rather than narrow it, so the caller's own clip must
    // be folded into m_baseClip now or it would be lost at the first applyClip().
    if (m_painter.hasClipping())
        m_baseClip &= m_painter.clipRegion();
    // An engine without raster operations gets approximations from mixOfRop2(), and InvertRegion
    // draws nothing there.
    m_rasterOps = m_painter.paintEngine() && m_painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    // applyMix() touches the painter only when its remembered mode or smoothing differs, so
    // m_appliedMode and m_appliedAa have to describe exactly these settings at the start.
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setBackgroundMode(Qt::TransparentMode);

    // Records are played strictly in order, because each state record affects only what is drawn
    // after it.
    RecordReader reader(m_data, m_size, m_frame.header.recordsOffset);
    Record r;
    while (reader.next(r))
        dispatch(r);
    m_painter.restore();
}

// ---- painting -------------------------------------------------------------------------------

void Player::applyClip()
{
    if (!m_clipDirty)
        return;
    // Clip changes only set the flag, so a run of them costs one painter call. Each drawing path
    // therefore has to call applyClip() before it paints.
    m_clipDirty = false;
    m_painter.setClipRegion(m_dc.clip ? *m_dc.clip : m_baseClip);
}

void Player::applyMix(const Mix& m, bool smoothEdges)
{
    const QPainter::CompositionMode mode = m.raster ? m.mode : QPainter::CompositionMode_SourceOver;
    if (mode != m_appliedMode) {
        m_painter.setCompositionMode(mode);
        m_appliedMode = mode;
    }
    // Partial coverage has no meaning for a raster operation. Areas filled without an
    // outline stay aliased too: pictures tile them edge to edge (gradients, charts), and
    // smoothed shared edges would show as seams.
    const bool aa = smoothEdges && !m.raster;
    if (aa != m_appliedAa) {
        m_painter.setRenderHint(QPainter::Antialiasing, aa);
        m_appliedAa = aa;
    }
}

// A stroked outline runs through pixel centres, inside the shape's exclusive edges.
QRectF Player::strokeBox(const QRectF& r) const
{
    // A box from 0 to 10 with a thin pen is stroked from 0.5 to 9.5. A pen of the inside style, 4
    // wide, insets by 2 so that its outer edge stays on the box. A box too small for the inset is
    // returned unchanged, since adjusting it would turn it inside out.
    double inset = 0.5;
    if (m_penInside)
        inset = std::max(0.5, m_penWidth / 2);
    if (r.width() <= 2 * inset || r.height() <= 2 * inset)
        return r;
    return r.adjusted(inset, inset, -inset, -inset);
}

// Common path of the outlined and filled shapes. draw may run up to three times, for the hatch
// background, the dash gaps and the shape itself, so it must leave its geometry as it found it.
// Its argument says whether an outline is wanted, so that the caller can shift or inset the shape
// to pixel centres.
template<class Draw>
void Player::paintShape(bool fill, bool stroke, Draw&& draw, bool smooth)
{
    const Mix mix = currentMix();
    if (mix.skip)
        return;
    if (fill) {
        // Whether the brush is hollow is known only once it is realised, so fill is decided again
        // afterwards; the pen is treated likewise. If both drop out, the painter is not touched.
        realiseBrush();
        fill = !m_brushNull;
    }
    if (stroke) {
        realisePen();
        stroke = !m_penNull;
    }
    if (!fill && !stroke)
        return;
    applyClip();
    applyMix(mix, stroke && smooth);
    // Qt leaves the space between hatch lines unpainted here, so opaque mode first fills the shape
    // with the background colour. Passing stroke keeps this pass on the same geometry as the last
    // one.
    if (fill && m_brushHatched && m_dc.bkMode == bkOpaque) {
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(mixed(m_dc.bkColour, mix));
        draw(stroke);
    }
    // A solid line in the background colour goes underneath, and the dashes drawn over it leave it
    // showing in the gaps.
    if (stroke && m_penDashed && m_dc.bkMode == bkOpaque) {
        QPen gaps = m_pen;
        gaps.setStyle(Qt::SolidLine);
        gaps.setColor(mixed(m_dc.bkColour, mix));
        m_painter.setPen(gaps);
        m_painter.setBrush(Qt::NoBrush);
        draw(true);
    }
    m_painter.setPen(stroke ? m_pen : QPen(Qt::NoPen));
    m_painter.setBrush(fill ? m_brush : QBrush());
    draw(stroke);
}

void Player::fillRegion(const QRegion& device, const QBrush& brush, const Mix& mix)
{
    if (mix.skip || device.isEmpty())
        return;
    applyClip();
    applyMix(mix, false);
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(brush);
    // The rectangles of a QRegion do not overlap, so a raster operation such as inversion hits
    // each pixel once.
    for (const QRect& r : device)
        m_painter.drawRect(r);
}

// ---- drawing records ------------------------------------------------------------------------

void Player::lineTo(double x, double y)
{
    // The start is mapped before the position moves. The half pixel puts both ends on pixel
    // centres.
    const QPointF a = pt(m_dc.position.x(), m_dc.position.y()) + QPointF(0.5, 0.5);
    const QPointF b = pt(x, y) + QPointF(0.5, 0.5);
    // Updated before painting, so the next LineTo continues from here even when a null pen or a
    // skipped mix draws nothing.
    m_dc.position = QPointF(x, y);
    paintShape(false, true, [&](bool) { m_painter.drawLine(a, b); });
}

void Player::poly(const Params& p, bool closed)
{
    if (!p.has(1))
        return;
    const int count = p.s16(0);
    // Each point takes 4 bytes after the 2-byte count, so 3 points need 14 bytes. Negative counts
    // are refused before the conversion to an unsigned size could make them huge.
    if (count <= 0 || std::size_t(count) * 4 > p.bytes() - 2)
        return;
    m_points.resize(count);
    for (int i = 0; i < count; ++i)
        m_points[i] = pt(readS16(p.at(2 + 4 * std::size_t(i))), readS16(p.at(4 + 4 * std::size_t(i))));
    const Qt::FillRule rule = m_dc.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill;
    if (closed) {
        paintShape(true, true, [&](bool stroked) {
            // The shift is undone after drawing because paintShape() may call this again for
            // another pass, and the offsets would add up.
            if (stroked)
                m_points.translate(0.5, 0.5);
            m_painter.drawPolygon(m_points, rule);
            if (stroked)
                m_points.translate(-0.5, -0.5);
        });
    } else {
        if (count < 2)
            return;
        // Not undone here: the shift happens once, outside the callback, and the next call of
        // poly() writes its points afresh.
        m_points.translate(0.5, 0.5);
        paintShape(false, true, [&](bool) { m_painter.drawPolyline(m_points); });
    }
}

void Player::polyPolygon(const Params& p)
{
    if (!p.has(1))
        return;
    const std::size_t polys = p.u16(0);
    if (polys == 0 || !p.has(1 + polys))
        return;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < polys; ++i)
        total += p.u16(1 + i);
    // Points begin after the polygon count and one count word per polygon. Two polygons of 3 and 4
    // points start at byte 6 and need 28 bytes more.
    const std::size_t first = 2 + 2 * polys;
    if (total > maxPolyPolygonPoints || total * 4 > p.bytes() - first)
        return;
    // One path holds all the polygons, so the fill rule works across them and an inner polygon can
    // cut a hole in an outer one.
    QPainterPath path;
    path.setFillRule(m_dc.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    std::size_t at = first;
    for (std::size_t i = 0; i < polys; ++i) {
        const std::size_t n = p.u16(1 + i);
        for (std::size_t k = 0; k < n; ++k, at += 4) {
            const QPointF q = pt(readS16(p.at(at)), readS16(p.at(at + 2)));
            if (k == 0)
                path.moveTo(q);
            else
                path.lineTo(q);
        }
        if (n > 0)
            path.closeSubpath();
    }
    paintShape(true, true, [&](bool stroked) {
        if (stroked)
            m_painter.drawPath(path.translated(0.5, 0.5));
        else
            m_painter.drawPath(path);
    });
}

void Player::rectangle(const Params& p)
{
    if (!p.has(4))
        return;
    // Parameters are stored last argument first: bottom, right, top, left. Smoothing is off
    // because axis-parallel edges on whole pixels need none.
    const QRectF r = box(p.s16(3), p.s16(2), p.s16(1), p.s16(0));
    paintShape(true, true, [&](bool stroked) { m_painter.drawRect(stroked ? strokeBox(r) : r); }, false);
}

void Player::roundRect(const Params& p)
{
    if (!p.has(6))
        return;
    const QRectF r = box(p.s16(5), p.s16(4), p.s16(3), p.s16(2));
    // The record gives the full width and height of the corner ellipse, so each is halved: 20 at a
    // scale of 0.5 makes a radius of 5. The cap stops a corner at the middle of its side.
    const double rx = std::min(std::abs(p.s16(1) * m_ax) / 2, r.width() / 2);
    const double ry = std::min(std::abs(p.s16(0) * m_ay) / 2, r.height() / 2);
    paintShape(true, true, [&](bool stroked) {
        m_painter.drawRoundedRect(stroked ? strokeBox(r) : r, rx, ry, Qt::AbsoluteSize);
    });
}

void Player::ellipse(const Params& p)
{
    if (!p.has(4))
        return;
    const QRectF r = box(p.s16(3), p.s16(2), p.s16(1), p.s16(0));
    paintShape(true, true, [&](bool stroked) { m_painter.drawEllipse(stroked ? strokeBox(r) : r); });
}

// kind: 0 arc, 1 pie, 2 chord
void Player::arcLike(const Params& p, int kind)
{
    if (!p.has(8))
        return;
    const QRectF r = box(p.s16(7), p.s16(6), p.s16(5), p.s16(4));
    // The radii divide the angles below, so a flat box must not get through.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const QPointF start = pt(p.s16(3), p.s16(2));
    const QPointF end = pt(p.s16(1), p.s16(0));
    const bool full = p.s16(3) == p.s16(1) && p.s16(2) == p.s16(0);
    // The points only give directions from the centre; the sweep runs counter-clockwise
    // on the device. Qt's angles are the ellipse's own parameter, so scale by the radii.
    const QPointF c = r.center();
    const double rx = r.width() / 2, ry = r.height() / 2;
    // The y difference is negated because device y grows downwards while Qt's angles run
    // counter-clockwise from the right: a point straight above the centre gives 90 degrees.
    const double a0 = std::atan2(-(start.y() - c.y()) / ry, (start.x() - c.x()) / rx) * 180 / M_PI;
    const double a1 = std::atan2(-(end.y() - c.y()) / ry, (end.x() - c.x()) / rx) * 180 / M_PI;
    double sweep = a1 - a0;
    // Brings the sweep above 0 and up to 360. From 90 to 0 degrees the difference is -90, which
    // becomes 270, the long way round counter-clockwise.
    while (sweep <= 0)
        sweep += 360;
    if (full)
        sweep = 360;
    auto shape = [&](const QRectF& b) {
        QPainterPath path;
        if (kind == 1) {
            path.moveTo(b.center());
            path.arcTo(b, a0, sweep);
            path.closeSubpath();
        } else {
            // arcMoveTo() starts the path on the curve; without it arcTo() would draw a line in
            // from the path's origin.
            path.arcMoveTo(b, a0);
            path.arcTo(b, a0, sweep);
            if (kind == 2)
                path.closeSubpath();
        }
        return path;
    };
    paintShape(kind != 0, true, [&](bool stroked) { m_painter.drawPath(shape(stroked ? strokeBox(r) : r)); });
}

void Player::setPixel(const Params& p)
{
    if (!p.has(4))
        return;
    const QColor c = colourRef(p.u32(0));
    const QPointF at = pt(p.s16(3), p.s16(2));
    applyClip();
    // A default Mix, so the mode chosen by SetRop2 has no effect on single pixels.
    applyMix(Mix{}, false);
    // Covers one logical unit but at least one device pixel: at a scale of 4 the dot is 4 wide, at
    // 0.3 it is 1.
    m_painter.fillRect(QRectF(at, QSizeF(std::max(1.0, std::abs(m_ax)), std::max(1.0, std::abs(m_ay)))), c);
}

void Player::fillBlit(const QRectF& rect, int rop2)
{
    if (rect.isEmpty())
        return;
    const Mix mix = mixOfRop2(rop2, m_rasterOps);
    if (mix.skip)
        return;
    realiseBrush();
    // A hollow brush has nothing to offer when the result needs the brush's colour. Black, white
    // and inversion do not depend on it, so they still paint.
    if (m_brushNull && mix.colour == Mix::Keep && !(mix.raster && mix.mode == QPainter::RasterOp_NotDestination))
        return;
    applyClip();
    applyMix(mix, false);
    m_painter.setPen(Qt::NoPen);
    if (m_brushHatched && m_dc.bkMode == bkOpaque) {
        m_painter.setBrush(mixed(m_dc.bkColour, mix));
        m_painter.drawRect(rect);
    }
    const BrushObject& b = m_dc.brush ? *m_dc.brush : defaultBrush();
    // The mix of a blit is its own, not the one SetROP2 chose for the realised brush.
    QBrush brush = m_brush;
    if (b.kind == BrushObject::Solid || b.kind == BrushObject::Hatched)
        brush.setColor(mixed(b.colour, mix));
    else if (b.kind == BrushObject::Hollow)
        brush = QBrush(mixed(Qt::black, mix));
    m_painter.setBrush(brush);
    m_painter.drawRect(rect);
}

void Player::drawBitmap(const QImage& source, bool bottomUp, const Blit& b, int rop2)
{
    const Mix mix = mixOfRop2(rop2, m_rasterOps);
    if (mix.skip)
        return;
    const QPointF d0 = pt(b.xDest, b.yDest);
    const QPointF d1 = pt(double(b.xDest) + b.destWidth, double(b.yDest) + b.destHeight);
    // Whole pixels, so strips of one picture meet without seams.
    const QRectF exact = QRectF(d0, d1).normalized();
    // Strips ending and starting at 10.4 both round to 10 and meet exactly. Rounding the edges
    // rather than the width is what guarantees this.
    const QRectF dest(QPointF(std::round(exact.left()), std::round(exact.top())),
                      QPointF(std::round(exact.right()), std::round(exact.bottom())));
    if (dest.isEmpty())
        return;
    // Crop only to a source rectangle that lies inside the bitmap. Rows of a bottom-up
    // bitmap count from its last line.
    QRectF src(0, 0, source.width(), source.height());
    if (b.srcWidth > 0 && b.srcHeight > 0 && b.xSrc >= 0 && b.ySrc >= 0 && b.xSrc + b.srcWidth <= source.width() &&
        b.ySrc + b.srcHeight <= source.height()) {
        // In a bitmap 100 rows high, 20 rows starting at 10 from the bottom begin at row 70 from
        // the top. The crop is made only after the bounds test; otherwise the whole bitmap is
        // used.
        const int top = bottomUp ? source.height() - b.ySrc - b.srcHeight : b.ySrc;
        src = QRectF(b.xSrc, top, b.srcWidth, b.srcHeight);
    }
    applyClip();
    // These results do not depend on the source pixels, so the rectangle is simply filled with
    // ordinary painting.
    if (mix.colour == Mix::Black || mix.colour == Mix::White) {
        applyMix(Mix{}, false);
        m_painter.fillRect(dest, mix.colour == Mix::Black ? Qt::black : Qt::white);
        return;
    }
    QImage image = source;
    if (mix.raster && image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32);
    if (mix.colour == Mix::Invert)
        image.invertPixels();
    applyMix(mix, false);
    // Opposite signs between the two corners mirror the picture, as on the original device.
    QTransform flip;
    const bool mirrorX = d1.x() < d0.x(), mirrorY = d1.y() < d0.y();
    if (mirrorX || mirrorY) {
        const QPointF c = dest.center();
        flip.translate(c.x(), c.y());
        flip.scale(mirrorX ? -1 : 1, mirrorY ? -1 : 1);
        flip.translate(-c.x(), -c.y());
        // The flip turns about the centre of dest, so the picture is mirrored in place, and only
        // then does the caller's transform apply. It must be reset after drawing or the shapes
        // that follow would be mirrored too.
        m_painter.setTransform(flip * m_baseTransform);
    }
    // The original device samples the nearest pixel unless told to halftone; shrinking is
    // smoothed all the same, or fine patterns turn to moire.
    const bool shrinking = dest.width() < src.width() || dest.height() < src.height();
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, !mix.raster && (m_dc.stretchMode == 4 || shrinking));
    m_painter.drawImage(dest, image, src);
    if (mirrorX || mirrorY)
        m_painter.setTransform(m_baseTransform);
}

void Player::blit(const Record& r)
{
    const auto b = readBlit(r);
    if (!b || b->destWidth == 0 || b->destHeight == 0)
        return;
    const QRectF dest = box(b->xDest, b->yDest, double(b->xDest) + b->destWidth, double(b->yDest) + b->destHeight);
    // An operation that needs a source but has none draws nothing; one that ignores the source
    // becomes a brush fill, whether or not a bitmap is attached.
    if (!b->hasBitmap || !ropUsesSource(b->rop)) {
        // No source to copy: the operation mixes the brush with what is there.
        if (!ropUsesSource(b->rop))
            fillBlit(dest, rop2OfPatternRop(b->rop));
        return;
    }
    const Params& p = r.params;
    // Also keeps the length computed below from wrapping and makes it at least one byte.
    if (b->bitmapOffset >= p.bytes())
        return;
    const std::uint8_t* bits = p.at(b->bitmapOffset);
    const std::size_t length = p.bytes() - b->bitmapOffset;
    if (b->dib) {
        const MetafileDib dib = decodeMetafileDib(bits, length, b->colorUsage, paletteColours());
        if (!dib.image.isNull())
            drawBitmap(dib.image, dib.bottomUp, *b, rop2OfSourceRop(b->rop));
    } else {
        const QImage image = decodeBitmap16(bits, length, 10, m_dc.textColour.rgb(), m_dc.bkColour.rgb());
        if (!image.isNull())
            drawBitmap(image, false, *b, rop2OfSourceRop(b->rop));
    }
}

void Player::regionRecord(const Record& r)
{
    const Params& p = r.params;
    if (!p.has(1))
        return;
    const Object* o = objectAt(p.u16(0));
    const auto* region = o ? std::get_if<RegionRef>(o) : nullptr;
    if (!region)
        return;
    const QRegion device = deviceRegion((*region)->region);
    switch (r.func) {
    case FillRegion:
    case FrameRegion: {
        if (!p.has(2))
            return;
        const Object* bo = objectAt(p.u16(1));
        const auto* brushRef = bo ? std::get_if<BrushRef>(bo) : nullptr;
        // The brush comes from the record's own index, not from the selection, and is mixed
        // plainly below, so SetRop2 does not affect filling or framing.
        if (!brushRef || (*brushRef)->kind == BrushObject::Hollow)
            return;
        const BrushObject& b = **brushRef;
        QBrush brush = b.kind == BrushObject::Pattern ? QBrush(b.pattern)
                                                      : QBrush(b.colour, b.kind == BrushObject::Hatched ? hatchStyle(b.hatch) : Qt::SolidPattern);
        QRegion area = device;
        if (r.func == FrameRegion && p.has(4)) {
            // The border: what the region loses when shrunk by the frame's width and height.
            const int w = std::max(1, int(std::lround(clampCoordinate(std::abs(p.s16(3) * m_ax)))));
            const int h = std::max(1, int(std::lround(clampCoordinate(std::abs(p.s16(2) * m_ay)))));
            const QRegion inner = device & device.translated(w, 0) & device.translated(-w, 0) & device.translated(0, h) &
                                  device.translated(0, -h);
            area = device - inner;
        }
        fillRegion(area, brush, Mix{});
        break;
    }
    case PaintRegion:
        // Unlike the fill above, this uses the selected brush and the current mix.
        realiseBrush();
        if (!m_brushNull)
            fillRegion(device, m_brush, currentMix());
        break;
    case InvertRegion: {
        Mix m;
        if (m_rasterOps) {
            m.raster = true;
            m.mode = QPainter::RasterOp_NotDestination;
            fillRegion(device, QBrush(Qt::black), m);
        }
        break;
    }
    default:
        break;
    }
}

// ---- the record switch ----------------------------------------------------------------------

void Player::dispatch(const Record& r)
{
    const Params& p = r.params;
    // Parameters lie in reverse order, so y comes in word 0 and x in word 1. Each case checks the
    // record's length before reading, and a record that is too short changes nothing.
    switch (r.func) {
    // mapping
    case SetMapMode:
        if (p.has(1))
            setMapMode(p.u16(0));
        break;
    case SetWindowOrg:
        if (p.has(2)) {
            m_dc.windowOrg = QPointF(p.s16(1), p.s16(0));
            updateMapping();
        }
        break;
    case SetWindowExt:
        // A zero extent is refused, and the fixed modes ignore extents altogether.
        if (p.has(2) && p.s16(0) != 0 && p.s16(1) != 0 && m_dc.mapMode >= 7) {
            m_dc.windowExt = QPointF(p.s16(1), p.s16(0));
            updateMapping();
        }
        break;
    case SetViewportOrg:
        if (p.has(2)) {
            m_dc.viewportOrg = QPointF(p.s16(1), p.s16(0));
            updateMapping();
        }
        break;
    case SetViewportExt:
        if (p.has(2) && p.s16(0) != 0 && p.s16(1) != 0 && m_dc.mapMode >= 7) {
            m_dc.viewportExt = QPointF(p.s16(1), p.s16(0));
            updateMapping();
        }
        break;
    case OffsetWindowOrg:
        if (p.has(2)) {
            m_dc.windowOrg += QPointF(p.s16(1), p.s16(0));
            updateMapping();
        }
        break;
    case OffsetViewportOrg:
        if (p.has(2)) {
            m_dc.viewportOrg += QPointF(p.s16(1), p.s16(0));
            updateMapping();
        }
        break;
    case ScaleWindowExt:
    case ScaleViewportExt:
        if (p.has(4) && p.s16(0) != 0 && p.s16(2) != 0 && m_dc.mapMode >= 7) {
            QPointF& ext = r.func == ScaleWindowExt ? m_dc.windowExt : m_dc.viewportExt;
            // Words 2 and 3 are the divisor and multiplier for x, words 0 and 1 those for y. An
            // extent of 100 scaled by 1/3 becomes 33. A result truncated to zero is raised to 1,
            // as the extent setters refuse zero too.
            double x = std::trunc(ext.x() * p.s16(3) / p.s16(2));
            double y = std::trunc(ext.y() * p.s16(1) / p.s16(0));
            ext = QPointF(x == 0 ? 1 : x, y == 0 ? 1 : y);
            updateMapping();
        }
        break;

    // objects
    case CreatePenIndirect: createPen(p); break;
    case CreateBrushIndirect: createBrush(p); break;
    case CreateFontIndirect: createFont(p); break;
    case CreatePalette: createPalette(p); break;
    case CreateRegion: createRegion(p); break;
    case DibCreatePatternBrush:
    case CreatePatternBrush: createPatternBrush(r); break;
    case CreateBrushLegacy:
    case CreateBitmapIndirect:
    // Nothing is built for these kinds, but they occupy a slot so that later indices still match.
    case CreateBitmap: addObject(std::monostate{}); break;
    case SelectObject:
        if (p.has(1))
            selectObject(p.u16(0));
        break;
    case DeleteObject:
        if (p.has(1))
            deleteObject(p.u16(0));
        break;
    case SelectPalette:
        if (p.has(1)) {
            if (const Object* o = objectAt(p.u16(0)); o && std::holds_alternative<PaletteRef>(*o))
                m_dc.palette = std::get<PaletteRef>(*o);
        }
        break;

    // state
    case SaveDc: saveDc(); break;
    case RestoreDc:
        if (p.has(1))
            restoreDc(p.s16(0));
        break;
    case SetBkColor:
        if (p.has(2))
            m_dc.bkColour = colourRef(p.u32(0));
        break;
    case SetTextColor:
        if (p.has(2))
            m_dc.textColour = colourRef(p.u32(0));
        break;
    case SetBkMode:
        // Other values are ignored and the earlier mode stays.
        if (p.has(1) && (p.u16(0) == 1 || p.u16(0) == 2))
            m_dc.bkMode = p.u16(0);
        break;
    case SetTextAlign:
        if (p.has(1))
            m_dc.textAlign = p.u16(0);
        break;
    case SetRop2:
        if (p.has(1) && p.u16(0) >= 1 && p.u16(0) <= 16) {
            m_dc.rop2 = p.u16(0);
            // The mix is baked into the realised pen and brush colours, so both must be rebuilt
            // before the next shape.
            m_penDirty = m_brushDirty = true;
        }
        break;
    case SetPolyFillMode:
        if (p.has(1) && (p.u16(0) == 1 || p.u16(0) == 2))
            m_dc.polyFillMode = p.u16(0);
        break;
    case SetStretchBltMode:
        if (p.has(1))
            m_dc.stretchMode = p.u16(0);
        break;
    case SetTextCharExtra:
        if (p.has(1))
            m_dc.charExtra = p.s16(0);
        break;

    // clipping
    case IntersectClipRect:
        if (p.has(4))
            intersectClip(box(p.s16(3), p.s16(2), p.s16(1), p.s16(0)));
        break;
    case ExcludeClipRect:
        if (p.has(4))
            excludeClip(box(p.s16(3), p.s16(2), p.s16(1), p.s16(0)));
        break;
    case SelectClipRegion:
        // Index 0 is how "no clipping" is recorded, even if slot 0 holds a region.
        if (p.has(1)) {
            const Object* o = p.u16(0) == 0 ? nullptr : objectAt(p.u16(0));
            if (o && std::holds_alternative<RegionRef>(*o))
                selectObject(p.u16(0));
            else
                setClip(std::nullopt);
        }
        break;
    case OffsetClipRgn:
        // With no clip selected there is nothing to move. The moved region is cut to m_baseClip
        // again because the shift may carry it past the edge.
        if (p.has(2) && m_dc.clip) {
            const int dx = int(std::lround(clampCoordinate(p.s16(1) * m_ax)));
            const int dy = int(std::lround(clampCoordinate(p.s16(0) * m_ay)));
            setClip(m_dc.clip->translated(dx, dy) & m_baseClip);
        }
        break;

    // drawing
    case MoveTo:
        // Kept in logical units and mapped only when a line is drawn, so a mapping change between
        // MoveTo and LineTo moves the start as well.
        if (p.has(2))
            m_dc.position = QPointF(p.s16(1), p.s16(0));
        break;
    case LineTo:
        if (p.has(2))
            lineTo(p.s16(1), p.s16(0));
        break;
    case Polyline: poly(p, false); break;
    case Polygon: poly(p, true); break;
    case PolyPolygon: polyPolygon(p); break;
    case Rectangle: rectangle(p); break;
    case RoundRect: roundRect(p); break;
    case Ellipse: ellipse(p); break;
    case Arc: arcLike(p, 0); break;
    case Pie: arcLike(p, 1); break;
    case Chord: arcLike(p, 2); break;
    case SetPixel: setPixel(p); break;
    case TextOut: textOut(p); break;
    case ExtTextOut: extTextOut(p); break;
    case PatBlt:
    case BitBlt:
    case DibBitBlt:
    case StretchBlt:
    case DibStretchBlt:
    case StretchDib:
    case SetDibToDev: blit(r); break;
    case FillRegion:
    case FrameRegion:
    case PaintRegion:
    case InvertRegion: regionRecord(r); break;

    case Escape:
        // Read for its framing only. No escape ever takes effect here: one of them
        // (SETABORTPROC) once let a file's bytes run as code on the original platform.
        if (p.has(2)) {
            const std::size_t count = p.u16(1);
            if (4 + count > p.bytes())
                qCDebug(lcWmf) << "escape" << p.u16(0) << "runs past its record";
            else if (p.u16(0) == 0x0009)
                qCDebug(lcWmf) << "SETABORTPROC escape ignored";
        }
        break;
    default:
        // FloodFill needs the pixels drawn so far; palette animation, layout and justification
        // change nothing on a true-colour picture. Unknown records are skipped.
        break;
    }
}

} // namespace kv::codec::wmf

namespace kv::codec {

// Draws nothing and leaves the painter alone when the target is unusable or analyse() rejects the
// data. The bytes are read throughout playback, so they must stay valid until this returns.
void playWmf(const std::uint8_t* data, std::size_t size, QPainter& painter, const QRectF& target)
{
    // A target with negative width or height is turned the right way round, so the test for an
    // empty area rejects only real ones. The finite test matters because play() turns the target
    // into whole-pixel coordinates.
    const QRectF area = target.normalized();
    if (!painter.isActive() || area.isEmpty() || !std::isfinite(area.width()) || !std::isfinite(area.height()))
        return;
    const auto frame = wmf::analyse(data, size);
    if (!frame)
        return;
    wmf::Player player(data, size, *frame, painter, area);
    player.play();
}

} // namespace kv::codec
