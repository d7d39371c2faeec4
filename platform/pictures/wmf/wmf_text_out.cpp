// SPDX-License-Identifier: MIT
// The text records: the bytes decoded in the selected font's character set, laid out with the
// record's own advances where it has them, aligned and rotated as the device context says.
#include "wmf/wmf_player.h"

namespace kv::codec::wmf {

namespace {

// Reads the two kinds of text record and draws their strings. Both readers check the lengths
// against the record's size, then hand position, bytes, optional advances and options to
// drawText(). That decodes the bytes, measures them in painter units, aligns them around an origin
// and paints them under a transform that rotates about it. Clip and transform are changed on the
// shared painter, so they have to be put back or marked stale before the next record.
enum TextOptions : std::uint16_t { EtoOpaque = 0x0002, EtoClipped = 0x0004, EtoGlyphIndex = 0x0010, EtoPdy = 0x2000 };
// TaCenter contains the TaRight bit and TaBaseline the TaBottom bit, so the wider value has to be
// compared as a whole mask, and first.
enum TextAlign : std::uint16_t { TaUpdateCp = 1, TaRight = 2, TaCenter = 6, TaBottom = 8, TaBaseline = 24 };

} // namespace

// The record holds a length word, the string padded to an even size, then y and x. With a length
// of 5 the string starts at byte 2 and the position at byte 8.
void Player::textOut(const Params& p)
{
    if (!p.has(1))
        return;
    const int declared = p.s16(0);
    if (declared <= 0)
        return;
    std::size_t count = std::min<std::size_t>(std::size_t(declared), p.bytes() - 2);
    std::size_t pos = 2 + ((std::size_t(declared) + 1) & ~std::size_t(1));
    if (pos + 4 > p.bytes()) {
        // The length runs past the record: keep what fits before the position words.
        if (p.bytes() < 6)
            return;
        // The 6 bytes are the length word and the position. A 10-byte record declaring 20
        // characters keeps 4 and reads its position from byte 6.
        count = std::min(count, p.bytes() - 6);
        pos = p.bytes() - 4;
    }
    drawText(readS16(p.at(pos + 2)), readS16(p.at(pos)), p.at(2), count, nullptr, 0, std::nullopt);
}

void Player::extTextOut(const Params& p)
{
    if (!p.has(4))
        return;
    const int y = p.s16(0), x = p.s16(1);
    // A negative length counts as 0 instead of ending the record, since its opaque rectangle may
    // still have to be filled.
    const int declared = std::max<int>(0, p.s16(2));
    const int options = p.u16(3);
    std::size_t at = 8;
    std::optional<QRectF> rect;
    if (options & (EtoOpaque | EtoClipped)) {
        if (!p.has(8))
            return;
        rect = box(p.s16(4), p.s16(5), p.s16(6), p.s16(7));
        at = 16;
    }
    const std::size_t count = std::min<std::size_t>(std::size_t(declared), p.bytes() - at);
    // Uses the declared length, not the shortened one, because that is what places the advances: 3
    // characters at byte 8 put them at byte 12.
    const std::size_t dxAt = at + ((std::size_t(declared) + 1) & ~std::size_t(1));
    // With EtoPdy the advances come in x and y pairs; only the x of each is read.
    const std::size_t stride = (options & EtoPdy) ? 4 : 2;
    std::vector<double> dx;
    // An incomplete array is ignored as a whole and the font's own advances serve instead. Testing
    // dxAt first keeps the unsigned subtraction from wrapping.
    if (count > 0 && dxAt < p.bytes() && (p.bytes() - dxAt) / stride >= count) {
        dx.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            dx[i] = readS16(p.at(dxAt + stride * i));
    }
    drawText(x, y, p.at(at), count, dx.empty() ? nullptr : &dx, options, rect);
}

void Player::drawText(double x, double y, const std::uint8_t* bytes, std::size_t count, const std::vector<double>* dx,
                      int options, const std::optional<QRectF>& rect)
{
    applyClip();
    // A default Mix rather than currentMix(), so the raster operation does not affect text.
    applyMix(Mix{}, false);
    // Comes before the test for an empty string, so a record without text can still paint its
    // rectangle.
    if ((options & EtoOpaque) && rect && !rect->isEmpty())
        m_painter.fillRect(*rect, m_dc.bkColour);
    if (count == 0 || (options & EtoGlyphIndex))
        return; // glyph numbers of a font we do not have mean nothing here
    realiseFont();
    if (m_fontTiny)
        return;
    const FontObject& f = *m_fontObject;
    m_textDecoder.decode(bytes, count, f.charset, f.symbolFont, m_decoded);
    const QString& text = m_decoded.text;
    if (text.isEmpty())
        return;
    const QFontMetricsF& fm = *m_metrics;

    // Advances along the baseline, in painter units.
    const double sx = std::abs(m_ax);
    std::vector<double> advances;
    double width = 0;
    // Advances from the record win over charExtra, which is added only to the font's own.
    const bool perGlyph = dx || m_dc.charExtra != 0;
    if (perGlyph) {
        advances.resize(std::size_t(text.size()), 0);
        std::size_t byte = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const int owned = m_decoded.bytesPerUnit[std::size_t(i)];
            double a = 0;
            if (dx) {
                // Sums the advances of all bytes behind one character: counts 2 and 1 with dx 10,
                // 0, 12 and sx 0.5 give 5 and 6.
                for (int k = 0; k < owned && byte < dx->size(); ++k, ++byte)
                    a += (*dx)[byte] * sx;
            } else if (owned > 0) {
                const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
                a = fm.horizontalAdvance(text.mid(i, pair ? 2 : 1)) + m_dc.charExtra * sx;
            }
            advances[std::size_t(i)] = a;
            width += a;
        }
    } else {
        width = fm.horizontalAdvance(text);
    }

    // With TaUpdateCp the record's own x and y are ignored.
    const QPointF origin = (m_dc.textAlign & TaUpdateCp) ? pt(m_dc.position.x(), m_dc.position.y()) : pt(x, y);
    double left = 0;
    if ((m_dc.textAlign & TaCenter) == TaCenter)
        left = -width / 2;
    else if (m_dc.textAlign & TaRight)
        left = -width;
    // By default the origin is the top of the text, so the baseline lies one ascent below it.
    double baseline = fm.ascent();
    if ((m_dc.textAlign & TaBaseline) == TaBaseline)
        baseline = 0;
    else if (m_dc.textAlign & TaBottom)
        baseline = -fm.descent();
    const double angle = f.escapement / 10.0;

    // Painter widths are divided by the scale to get logical units: a width of 50 at m_ax 0.5
    // moves the position by 100. Centred text leaves it alone.
    if (m_dc.textAlign & TaUpdateCp) {
        // The current position moves past the text, along its direction.
        const double along = (m_dc.textAlign & TaCenter) == TaCenter ? 0 : (m_dc.textAlign & TaRight) ? -width : width;
        const double rad = angle * M_PI / 180;
        const double dxl = m_ax != 0 ? along * std::cos(rad) / m_ax : 0;
        const double dyl = m_ay != 0 ? -along * std::sin(rad) / m_ay : 0;
        m_dc.position += QPointF(dxl, dyl);
    }

    // Set before the text's transform, which would otherwise rotate the rectangle too.
    if ((options & EtoClipped) && rect)
        m_painter.setClipRect(*rect, Qt::IntersectClip);
    QTransform local = QTransform::fromTranslate(origin.x(), origin.y());
    // Escapement runs counterclockwise, while QTransform turns clockwise with y pointing down.
    if (angle != 0)
        local.rotate(-angle);
    m_painter.setTransform(local * m_baseTransform);

    // Skip what cannot show: only the visible part of a huge string costs glyphs.
    const QRectF visible = local.inverted().mapRect(QRectF((m_dc.clip ? *m_dc.clip : m_baseClip).boundingRect()));
    const QRectF whole(left, baseline - fm.ascent(), width, fm.ascent() + fm.descent());
    // A zero-width rectangle never intersects, yet glyphs with zero advances still show, hence the
    // second test.
    if (whole.normalized().intersects(visible) || width == 0) {
        if (m_dc.bkMode == bkOpaque)
            m_painter.fillRect(whole, m_dc.bkColour);
        applyMix(Mix{}, true);
        m_painter.setFont(m_font);
        m_painter.setPen(m_dc.textColour);
        m_painter.setBrush(Qt::NoBrush);
        if (!perGlyph && visible.contains(whole.normalized())) {
            m_painter.drawText(QPointF(left, baseline), text);
        } else if (!perGlyph) {
            // Partly out of sight: glyph by glyph, so a huge string costs only what shows.
            double pen = left;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
                const QString glyph = text.mid(i, pair ? 2 : 1);
                const double a = fm.horizontalAdvance(glyph);
                // Glyphs may reach beyond their advance, so the widest glyph is allowed as a
                // margin on both sides.
                const double reach = std::max(a, fm.maxWidth());
                if (pen + reach >= visible.left() && pen - reach <= visible.right())
                    m_painter.drawText(QPointF(pen, baseline), glyph);
                pen += a;
                if (pair)
                    ++i;
            }
        } else {
            double pen = left;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const double a = advances[std::size_t(i)];
                if (m_decoded.bytesPerUnit[std::size_t(i)] > 0 && !text.at(i).isLowSurrogate()) {
                    const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
                    // An advance from the record can be negative.
                    const double reach = std::max(std::abs(a), fm.maxWidth());
                    if (pen + reach >= visible.left() && pen - reach <= visible.right())
                        m_painter.drawText(QPointF(pen, baseline), text.mid(i, pair ? 2 : 1));
                }
                pen += a;
            }
        }
        // Drawn as rectangles over the laid-out width, so the lines also span the record's
        // spacing.
        if (f.underline || f.strikeOut) {
            const double thickness = std::max(1.0, fm.lineWidth());
            if (f.underline)
                m_painter.fillRect(QRectF(left, baseline + fm.underlinePos(), width, thickness).normalized(), m_dc.textColour);
            if (f.strikeOut)
                m_painter.fillRect(QRectF(left, baseline - fm.strikeOutPos(), width, thickness).normalized(), m_dc.textColour);
        }
    }
    m_painter.setTransform(m_baseTransform);
    // Only the painter's clip was narrowed, not m_dc.clip; the flag has it applied afresh.
    if ((options & EtoClipped) && rect)
        m_clipDirty = true;
}

} // namespace kv::codec::wmf
