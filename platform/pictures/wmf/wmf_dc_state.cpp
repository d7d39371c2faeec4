// SPDX-License-Identifier: MIT
// The device context kept as plain state: the mapping from logical units to the painter, the
// saved states, the clip and how a raster operation mixes with what is drawn.
#include "wmf/wmf_player.h"

namespace kv::codec::wmf {

// Holds the playback state and turns it into the four numbers that place a logical point on the
// painter, x * m_ax + m_bx and y * m_ay + m_by. Mode, origins and extents live in m_dc, and a
// change to them takes effect once updateMapping() has run; restoreDc() swaps in a whole saved
// m_dc and therefore reruns it. Pen, brush, font and clip are marked dirty here rather than
// applied to the painter. A raster operation becomes a replacement colour, a composition mode or a
// skip.
Mix mixOfRop2(int rop2, bool rasterOps)
{
    Mix m;
    // Without raster support the mode is dropped and m stays as for plain drawing, so operation 7
    // then paints its colour instead of XORing it.
    auto raster = [&](QPainter::CompositionMode mode) {
        if (rasterOps) {
            m.raster = true;
            m.mode = mode;
        }
    };
    switch (rop2) {
    case 1: m.colour = Mix::Black; break;
    case 2: raster(QPainter::RasterOp_NotSourceAndNotDestination); break;
    case 3: raster(QPainter::RasterOp_NotSourceAndDestination); break;
    case 4: m.colour = Mix::Invert; break;
    case 5: raster(QPainter::RasterOp_SourceAndNotDestination); break;
    case 6: raster(QPainter::RasterOp_NotDestination); break;
    case 7: raster(QPainter::RasterOp_SourceXorDestination); break;
    case 8: raster(QPainter::RasterOp_NotSourceOrNotDestination); break;
    case 9: raster(QPainter::RasterOp_SourceAndDestination); break;
    case 10: raster(QPainter::RasterOp_NotSourceXorDestination); break;
    case 11: m.skip = true; break;
    case 12: raster(QPainter::RasterOp_NotSourceOrDestination); break;
    case 14: raster(QPainter::RasterOp_SourceOrNotDestination); break;
    case 15: raster(QPainter::RasterOp_SourceOrDestination); break;
    case 16: m.colour = Mix::White; break;
    default: break; // 13 and anything unknown: plain drawing
    }
    return m;
}

QColor mixed(const QColor& c, const Mix& m)
{
    switch (m.colour) {
    case Mix::Black: return Qt::black;
    case Mix::White: return Qt::white;
    // Alpha is not carried over: (255, 0, 64) gives an opaque (0, 255, 191).
    case Mix::Invert: return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
    default: return c;
    }
}

Player::Player(const std::uint8_t* data, std::size_t size, const Frame& frame, QPainter& painter, const QRectF& target)
    : m_data(data), m_size(size), m_frame(frame), m_painter(painter), m_target(target)
{
    m_dc.mapMode = frame.mapMode;
    m_dc.windowOrg = frame.windowOrg;
    m_dc.windowExt = frame.windowExt;
    m_dc.viewportOrg = frame.viewportOrg;
    m_dc.viewportExt = frame.viewportExt;
    // These divisions rely on analyse() returning a device rectangle with a positive width and
    // height.
    m_outerX = target.width() / frame.device.width();
    m_outerY = target.height() / frame.device.height();
    m_pixelX = target.width() / frame.natural.width();
    m_pixelY = target.height() / frame.natural.height();
    // The count comes from the file, so it is only a hint, capped to keep a false value from
    // reserving much memory.
    m_objects.reserve(std::min<std::size_t>(frame.header.objectCount, 1024));
    updateMapping();
}

// ---- mapping -------------------------------------------------------------------------------

void Player::setMapMode(int mode)
{
    if (mode < 1 || mode > 8 || mode == m_dc.mapMode)
        return;
    m_dc.mapMode = mode;
    const double dpi = m_frame.deviceUnitsPerInch;
    if (mode == 1) {
        m_dc.windowExt = QPointF(1, 1);
        m_dc.viewportExt = QPointF(1, 1);
    } else if (const int units = unitsPerInchOfMode(mode)) {
        m_dc.windowExt = QPointF(units, units);
        // The negative y extent makes logical y grow upwards. In mode 5 at 96 units per inch, 1000
        // logical units cover 96 device units.
        m_dc.viewportExt = QPointF(dpi, -dpi);
    }
    // Isotropic and anisotropic modes keep the extents they inherit.
    updateMapping();
}

void Player::updateMapping()
{
    double sx = m_dc.viewportExt.x() / m_dc.windowExt.x();
    double sy = m_dc.viewportExt.y() / m_dc.windowExt.y();
    // A zero extent yields infinity, NaN or 0; falling back to 1 keeps the scale finite and
    // nonzero.
    if (!std::isfinite(sx) || sx == 0)
        sx = 1;
    if (!std::isfinite(sy) || sy == 0)
        sy = 1;
    // Isotropic mode uses the smaller scale on both axes, each with its own sign: 2 and -0.5
    // become 0.5 and -0.5.
    if (m_dc.mapMode == 7) {
        const double s = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(s, sx);
        sy = std::copysign(s, sy);
    }
    const QRectF& f = m_frame.device;
    const double ax = sx * m_outerX;
    const double ay = sy * m_outerY;
    // The window origin lands on the viewport origin, and the corner of the device rectangle on
    // the corner of the target.
    const double bx = m_target.x() + (m_dc.viewportOrg.x() - m_dc.windowOrg.x() * sx - f.x()) * m_outerX;
    const double by = m_target.y() + (m_dc.viewportOrg.y() - m_dc.windowOrg.y() * sy - f.y()) * m_outerY;
    if (ax != m_ax || ay != m_ay) {
        m_penDirty = m_brushDirty = m_fontDirty = true;
    }
    m_ax = ax;
    m_ay = ay;
    m_bx = bx;
    m_by = by;
}

QRect Player::deviceRect(const QRectF& r) const
{
    const QRectF n = r.normalized();
    const int x0 = int(std::lround(n.left())), y0 = int(std::lround(n.top()));
    const int x1 = int(std::lround(n.right())), y1 = int(std::lround(n.bottom()));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

QRegion Player::deviceRegion(const QRegion& logical) const
{
    QRegion out;
    // QRect::right() is one less than left plus width, hence the sums, done in double so they
    // cannot overflow int.
    for (const QRect& r : logical)
        out += deviceRect(box(r.left(), r.top(), double(r.left()) + r.width(), double(r.top()) + r.height()));
    return out;
}
// ---- saved states --------------------------------------------------------------------------

void Player::saveDc()
{
    // Past the cap a save is only counted, so that later restores still pair up with their saves.
    if (int(m_saved.size()) >= maxSavedStates) {
        ++m_phantomSaves;
        return;
    }
    m_saved.push_back(m_dc);
}

void Player::restoreDc(int which)
{
    // With 3 saves, -1 pops one and 1 pops all three. Counted saves are the newest, so they come
    // off first.
    const int depth = int(m_saved.size()) + m_phantomSaves;
    int pops = 0;
    if (which < 0)
        pops = -which;
    else if (which > 0)
        pops = depth - which + 1; // absolute: instance numbers count from 1
    if (pops <= 0 || pops > depth)
        return;
    const int phantom = std::min(pops, m_phantomSaves);
    m_phantomSaves -= phantom;
    pops -= phantom;
    if (pops == 0)
        return;
    // The wanted state is the oldest one popped and must be moved out before resize() destroys it.
    m_dc = std::move(m_saved[m_saved.size() - std::size_t(pops)]);
    m_saved.resize(m_saved.size() - std::size_t(pops));
    invalidateAll();
    updateMapping();
}
void Player::invalidateAll()
{
    m_penDirty = m_brushDirty = m_fontDirty = m_clipDirty = true;
}

// ---- clipping ------------------------------------------------------------------------------

void Player::setClip(std::optional<QRegion> clip)
{
    m_dc.clip = std::move(clip);
    m_clipDirty = true;
}

void Player::intersectClip(const QRectF& r)
{
    setClip((m_dc.clip ? *m_dc.clip : m_baseClip) & deviceRect(r));
}

void Player::excludeClip(const QRectF& r)
{
    QRegion next = (m_dc.clip ? *m_dc.clip : m_baseClip) - deviceRect(r);
    // Each exclusion can split the region into more rectangles; past the limit the previous clip
    // stays in force.
    if (next.rectCount() > maxClipRects) {
        qCDebug(lcWmf) << "clip region too complex; exclusion ignored";
        return;
    }
    setClip(std::move(next));
}

} // namespace kv::codec::wmf
