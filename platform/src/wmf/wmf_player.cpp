// SPDX-License-Identifier: MIT
// Plays a metafile's records onto a QPainter as vector drawing. The device context of the
// original platform is kept as plain state (mapping, selected objects, colours, modes, clip);
// each drawing record maps its logical coordinates through that state into the target.
#include "codec/codec.h"
#include "wmf/wmf_bitmap.h"
#include "wmf/wmf_font_family.h"
#include "wmf/wmf_format.h"
#include "wmf/wmf_text.h"

#include <QFontMetricsF>
#include <QLoggingCategory>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <variant>
#include <vector>

// Checks the painter and target, has the file analysed, then reads records one at a time and runs
// each through one switch until the reader gives no more. State records change m_dc, the mapping
// factors or the object table and mark the pen, brush, font or clip dirty; the Qt objects are
// rebuilt when a drawing record next needs them. Lines, polygons and curves go through paintShape,
// while text, bitmaps and region fills prepare the painter themselves with applyClip and applyMix.
// Between records the painter keeps its base transform, because the mapping is applied to
// coordinates and not to the painter.
Q_LOGGING_CATEGORY(lcWmf, "kv.codec.wmf.play", QtWarningMsg)

namespace kv::codec::wmf {

namespace {

// Bounds that keep a hostile file from costing unbounded memory or time.
constexpr double coordinateLimit = 1 << 20;   // painter units either side of zero
// Saves beyond this depth are counted but not stored; see saveDc and restoreDc.
constexpr int maxSavedStates = 1024;
// Bounds both the rectangles read for one region object and the rectangles a clip may have after
// an exclusion.
constexpr int maxClipRects = 4000;
// The limit is on the sum of the points of all polygons in one record, since they are drawn as a
// single path.
constexpr std::size_t maxPolyPolygonPoints = 1 << 20;
// Caps the pixel size given to QFont, both for the probe font and for the final one.
constexpr double maxFontPixels = 8192;
constexpr double maxPenPixels = 65536;
// Used for a font of height 0 and multiplied by m_pixelY, so such text grows with the picture when
// it is drawn larger.
constexpr double defaultFontPixels = 16;       // at the picture's own size

// EtoPdy means that each character has a pair of distances, x then y, which doubles the stride of
// the distance array in extTextOut.
enum TextOptions : std::uint16_t { EtoOpaque = 0x0002, EtoClipped = 0x0004, EtoGlyphIndex = 0x0010, EtoPdy = 0x2000 };
// These are not independent bits: TaCenter (6) contains TaRight (2), and TaBaseline (24) contains
// TaBottom (8). Test the wider value first by comparing the whole mask, as drawText does, or
// centred text would be taken for right-aligned text.
enum TextAlign : std::uint16_t { TaUpdateCp = 1, TaRight = 2, TaCenter = 6, TaBottom = 8, TaBaseline = 24 };
constexpr int bkOpaque = 2;

// Kept in logical units, because the same pen can be drawn under several mappings; realisePen
// turns it into a QPen for the current scale.
struct PenObject {
    int style = 0;      // low nibble: line style; 0x0F00 end cap; 0xF000 join
    int width = 0;      // logical; 0 = one device pixel
    QColor colour = Qt::black;
};

// A pattern is used only when kind is Pattern, and hatch only when kind is Hatched. The defaults
// make the white solid brush that stands in while nothing is selected.
struct BrushObject {
    enum Kind { Solid, Hollow, Hatched, Pattern };
    Kind kind = Solid;
    QColor colour = Qt::white;
    int hatch = 0;
    QImage pattern;
};

// A negative height is the em size, a positive one the height of the whole character cell, and 0
// asks for the default size. Width 0 keeps the font's natural proportions. Escapement is in tenths
// of a degree, counter-clockwise, so 900 makes the text run upwards.
struct FontObject {
    int height = 0, width = 0, escapement = 0, weight = 0;
    bool italic = false, underline = false, strikeOut = false;
    int charset = 0, pitchAndFamily = 0;
    QString face;
    SymbolFont symbolFont = SymbolFont::None; // bytes go through that font's own table
};

// Entries are looked up when a colour is read from a record, so a pen or brush made earlier keeps
// its colour when another palette is selected.
struct PaletteObject {
    std::vector<QRgb> colours;
};

struct RegionObject {
    QRegion region; // logical units
};

using PenRef = std::shared_ptr<const PenObject>;
using BrushRef = std::shared_ptr<const BrushObject>;
using FontRef = std::shared_ptr<const FontObject>;
using PaletteRef = std::shared_ptr<const PaletteObject>;
using RegionRef = std::shared_ptr<const RegionObject>;
// An empty alternative is an object we do not build; it still holds its slot.
using Object = std::variant<std::monostate, PenRef, BrushRef, FontRef, PaletteRef, RegionRef>;

// All that a save record stores and a restore brings back. Copying is cheap because the selected
// objects are shared pointers, and those pointers also keep an object alive after its slot has
// been deleted.
struct DcState {
    int mapMode = 8;
    // The Player constructor overwrites the mapping mode, origins and extents with those of the
    // analysed frame, so these defaults only keep the ratio of the extents defined until then.
    QPointF windowOrg, windowExt{1, 1}, viewportOrg, viewportExt{1, 1};
    // An empty pointer means that nothing has been selected yet; the realise functions then use
    // defaultPen, defaultBrush or defaultFont.
    PenRef pen;
    BrushRef brush;
    FontRef font;
    PaletteRef palette;
    QColor textColour = Qt::black;
    QColor bkColour = Qt::white;
    int bkMode = bkOpaque;
    // Runs from 1 to 16; 13 is plain drawing over what is there. Mode 2 of polyFillMode below is
    // the winding rule, and mode 1 the odd-even rule.
    int rop2 = 13;
    int polyFillMode = 1;
    int textAlign = 0;
    int stretchMode = 1;
    int charExtra = 0;
    QPointF position; // logical
    // With no value, only m_baseClip applies. The region is stored after mapping, so later changes
    // of origin or extent do not move a clip that is already set.
    std::optional<QRegion> clip; // painter coordinates, already within the target
};

// How a binary raster operation is carried out with QPainter.
struct Mix {
    // A colour other than Keep replaces the drawing colour, and the result is then painted
    // normally. This covers operations that do not depend on the destination, so they work on
    // paint engines without raster operations too.
    enum Colour { Keep, Black, White, Invert };
    // The operation leaves the destination as it is, so callers return before they touch the
    // painter.
    bool skip = false;
    // When true, mode is a RasterOp composition mode; applyMix then turns antialiasing off.
    bool raster = false;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    Colour colour = Keep;
};

// Black, white, inverted and no-op codes need no engine support. The others need the destination's
// pixels, so without rasterOps they come back as the default Mix and draw plainly: code 7 gives an
// XOR on a raster-capable engine and ordinary painting elsewhere.
Mix mixOfRop2(int rop2, bool rasterOps)
{
    Mix m;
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

// Applies only the colour part of a mix; the composition mode is applyMix's work. Inverting works
// per channel, so (255, 0, 10) becomes (0, 255, 245).
QColor mixed(const QColor& c, const Mix& m)
{
    switch (m.colour) {
    case Mix::Black: return Qt::black;
    case Mix::White: return Qt::white;
    case Mix::Invert: return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue());
    default: return c;
    }
}

// A ternary raster operation's index (bits 16..23) seen as a binary one between
// "source" (the bitmap, or the brush when there is none) and the destination.
bool ropUsesSource(std::uint32_t rop)
{
    const unsigned i = (rop >> 16) & 0xFF;
    return (((i >> 2) ^ i) & 0x33) != 0;
}
// Compares the table's low half, where the pattern bit is 0, with its high half, where it is 1.
// For 0xCC the halves are equal, so the brush has no effect; for 0xF0 they differ.
bool ropUsesPattern(std::uint32_t rop)
{
    const unsigned i = (rop >> 16) & 0xFF;
    return (((i >> 4) ^ i) & 0x0F) != 0;
}
// Valid when the source does not matter: it takes the four entries with source 0, which are bits
// 0, 1, 4 and 5, and packs them into the four-bit table of a binary operation, whose code is that
// table plus 1. 0xF0 gives 12 + 1 = 13 (copy), 0x5A gives 6 + 1 = 7 (XOR) and 0x55 gives 5 + 1 = 6
// (invert the destination).
int rop2OfPatternRop(std::uint32_t rop)
{
    const unsigned i = (rop >> 16) & 0xFF;
    return 1 + int((i & 1) | (i & 2) | ((i >> 2) & 4) | ((i >> 2) & 8));
}
// Here the bitmap is the source. If the brush matters too, its bits are taken as all ones, which
// picks the table's high half: 0xC0 (source AND pattern) gives 12 + 1 = 13, a plain copy. Without
// a pattern either half would do, so 0xEE gives 14 + 1 = 15 (OR).
int rop2OfSourceRop(std::uint32_t rop)
{
    const unsigned i = (rop >> 16) & 0xFF;
    return 1 + int(ropUsesPattern(rop) ? (i >> 4) & 0x0F : i & 0x0F);
}

// An unknown hatch number gives a solid fill; realiseBrush notices this and skips the background
// pass and the scaling that real hatches get.
Qt::BrushStyle hatchStyle(int hatch)
{
    switch (hatch) {
    case 0: return Qt::HorPattern;
    case 1: return Qt::VerPattern;
    case 2: return Qt::FDiagPattern; // down from left to right
    case 3: return Qt::BDiagPattern; // up from left to right
    case 4: return Qt::CrossPattern;
    case 5: return Qt::DiagCrossPattern;
    default: return Qt::SolidPattern;
    }
}

// Infinity and NaN become 0, because std::clamp would let a NaN through and it would then reach
// QPainter. Finite values stop at about a million painter units either side.
double clampCoordinate(double v)
{
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -coordinateLimit, coordinateLimit);
}

class Player {
public:
    // The data, frame and painter are borrowed, not copied, so all three must outlive the player.
    Player(const std::uint8_t* data, std::size_t size, const Frame& frame, QPainter& painter, const QRectF& target);
    void play();

private:
    void dispatch(const Record& r);

    // mapping
    void setMapMode(int mode);
    // Must run after each change to the mapping mode, the origins or the extents, since pt and box
    // read only the four factors that it computes.
    void updateMapping();
    // Each point of a drawing record passes through here, so the limit on coordinates holds for
    // all shapes built from it.
    QPointF pt(double x, double y) const
    {
        return QPointF(clampCoordinate(m_ax * x + m_bx), clampCoordinate(m_ay * y + m_by));
    }
    // Corners are mapped first and put in order afterwards, because a negative scale on an axis
    // swaps left with right or top with bottom.
    QRectF box(double left, double top, double right, double bottom) const
    {
        return QRectF(pt(left, top), pt(right, bottom)).normalized();
    }
    QRect deviceRect(const QRectF& r) const;
    QRegion deviceRegion(const QRegion& logical) const;

    // objects
    void addObject(Object object);
    // The pointer goes into m_objects, so do not keep it across addObject, which may grow the
    // vector.
    const Object* objectAt(int index) const;
    QColor colourRef(std::uint32_t ref) const;
    const std::vector<QRgb>& paletteColours() const;
    void createPen(const Params& p);
    void createBrush(const Params& p);
    void createFont(const Params& p);
    void createPalette(const Params& p);
    void createRegion(const Params& p);
    void createPatternBrush(const Record& r);
    void selectObject(int index);
    void deleteObject(int index);
    void saveDc();
    void restoreDc(int which);

    // realising the selected objects for the current mapping
    void realisePen();
    void realiseBrush();
    void realiseFont();
    void invalidateAll();

    // painting
    void applyClip();
    void applyMix(const Mix& m, bool smoothEdges);
    Mix currentMix() const { return mixOfRop2(m_dc.rop2, m_rasterOps); }
    // smooth: whether edges may be antialiased (never for upright rectangles, which only blur).
    template<class Draw>
    void paintShape(bool fill, bool stroke, Draw&& draw, bool smooth = true);
    QRectF strokeBox(const QRectF& r) const;
    void setClip(std::optional<QRegion> clip);
    void intersectClip(const QRectF& r);
    void excludeClip(const QRectF& r);
    void fillRegion(const QRegion& device, const QBrush& brush, const Mix& mix);

    // records
    void lineTo(double x, double y);
    void poly(const Params& p, bool closed);
    void polyPolygon(const Params& p);
    void rectangle(const Params& p);
    void roundRect(const Params& p);
    void ellipse(const Params& p);
    void arcLike(const Params& p, int kind);
    void setPixel(const Params& p);
    void textOut(const Params& p);
    void extTextOut(const Params& p);
    void drawText(double x, double y, const std::uint8_t* bytes, std::size_t count, const std::vector<double>* dx,
                  int options, const std::optional<QRectF>& rect);
    void blit(const Record& r);
    void fillBlit(const QRectF& rect, int rop2);
    void drawBitmap(const QImage& image, bool bottomUp, const Blit& b, int rop2);
    void regionRecord(const Record& r);

    const std::uint8_t* m_data;
    std::size_t m_size;
    // A reference to the caller's frame; setMapMode and updateMapping read it throughout playback.
    const Frame& m_frame;
    QPainter& m_painter;
    QRectF m_target;
    // The painter's transform as play found it. Drawing that needs a rotation or a mirror
    // multiplies onto it and sets it back afterwards.
    QTransform m_baseTransform;
    // The target rectangle cut down by whatever clip the painter already had. Clips taken from
    // records are intersected with it, so the picture cannot draw outside the area it was given.
    QRegion m_baseClip;
    bool m_rasterOps = false;
    // These factors turn a mapped device coordinate into a painter coordinate and so belong to the
    // mapping. The m_pixel pair below serves sizes that the file does not state in logical units,
    // such as dash lengths, hatch patterns and the default font.
    double m_outerX = 1, m_outerY = 1; // device units to painter units
    double m_pixelX = 1, m_pixelY = 1; // pixels of the picture's own size to painter units

    DcState m_dc;
    std::vector<DcState> m_saved;
    // Nonzero only while m_saved is full, so the refused saves are the most recent ones and
    // restoreDc takes them off first.
    int m_phantomSaves = 0; // saves refused at the depth cap, so restores still pair up

    SlotNumbers m_slots;
    // Indexed by the slot numbers that m_slots hands out. A slot that was freed holds the empty
    // alternative until it is taken again.
    std::vector<Object> m_objects;

    // logical -> painter: x' = ax * x + bx
    double m_ax = 1, m_bx = 0, m_ay = 1, m_by = 0;

    // realised state
    bool m_penDirty = true, m_brushDirty = true, m_fontDirty = true, m_clipDirty = true;
    QPen m_pen;
    bool m_penNull = false, m_penDashed = false, m_penInside = false;
    // In painter units, and 1 for a cosmetic pen even though the QPen's own width is then 0.
    // strokeBox and the dash lengths depend on it.
    double m_penWidth = 0;
    QBrush m_brush;
    bool m_brushNull = false, m_brushHatched = false;
    QFont m_font;
    std::unique_ptr<QFontMetricsF> m_metrics;
    // The font came out at less than half a pixel; drawText then leaves the text out instead of
    // drawing it at the smallest size QFont takes.
    bool m_fontTiny = false;
    // Points into the font held by m_dc.font, or to the default font. It stays valid only because
    // each change of m_dc.font also sets m_fontDirty, so realiseFont renews it before the next
    // use.
    const FontObject* m_fontObject = nullptr;
    // Mirrors the painter's composition mode, as m_appliedAa mirrors its antialiasing hint, to
    // save needless calls. The starting values must agree with what play sets before the first
    // record, and later changes must go through applyMix.
    QPainter::CompositionMode m_appliedMode = QPainter::CompositionMode_SourceOver;
    bool m_appliedAa = true;

    FamilyChoice m_families;
    TextDecoder m_textDecoder;
    // A member so that its buffers can be reused from one text record to the next, as m_points is
    // for polygons.
    DecodedText m_decoded;
    QPolygonF m_points;
};

const PenObject& defaultPen()
{
    static const PenObject pen;
    return pen;
}
const BrushObject& defaultBrush()
{
    static const BrushObject brush;
    return brush;
}
const FontObject& defaultFont()
{
    static const FontObject font;
    return font;
}

// The divisions need a device frame and a natural size that are not zero. The state starts from
// the mapping that the analysis found, so drawing records work before the file sets any mapping of
// its own.
Player::Player(const std::uint8_t* data, std::size_t size, const Frame& frame, QPainter& painter, const QRectF& target)
    : m_data(data), m_size(size), m_frame(frame), m_painter(painter), m_target(target)
{
    m_dc.mapMode = frame.mapMode;
    m_dc.windowOrg = frame.windowOrg;
    m_dc.windowExt = frame.windowExt;
    m_dc.viewportOrg = frame.viewportOrg;
    m_dc.viewportExt = frame.viewportExt;
    m_outerX = target.width() / frame.device.width();
    m_outerY = target.height() / frame.device.height();
    m_pixelX = target.width() / frame.natural.width();
    m_pixelY = target.height() / frame.natural.height();
    // The object count comes from the file, so the reservation is limited; addObject still grows
    // the vector if more slots are used.
    m_objects.reserve(std::min<std::size_t>(frame.header.objectCount, 1024));
    updateMapping();
}

// Everything done to the painter lies between save and restore, so the caller gets it back with
// its own transform, clip, pen and hints.
void Player::play()
{
    m_painter.save();
    m_baseTransform = m_painter.transform();
    // toAlignedRect rounds outwards, so a target with fractional edges keeps the pixels it covers
    // only in part.
    m_baseClip = QRegion(m_target.toAlignedRect());
    if (m_painter.hasClipping())
        m_baseClip &= m_painter.clipRegion();
    // Asked once here and used for every mix: not all engines support raster operations, and
    // mixOfRop2 has to know before it picks a composition mode.
    m_rasterOps = m_painter.paintEngine() && m_painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setBackgroundMode(Qt::TransparentMode);

    RecordReader reader(m_data, m_size, m_frame.header.recordsOffset);
    Record r;
    while (reader.next(r))
        dispatch(r);
    m_painter.restore();
}

// ---- mapping -------------------------------------------------------------------------------

void Player::setMapMode(int mode)
{
    if (mode < 1 || mode > 8 || mode == m_dc.mapMode)
        return;
    m_dc.mapMode = mode;
    const double dpi = m_frame.deviceUnitsPerInch;
    // Mode 1 maps one logical unit to one device unit, with y running downwards.
    if (mode == 1) {
        m_dc.windowExt = QPointF(1, 1);
        m_dc.viewportExt = QPointF(1, 1);
    } else if (const int units = unitsPerInchOfMode(mode)) {
        // In these modes a fixed number of logical units makes an inch, and an inch is dpi device
        // units. The negative y extent makes logical y grow upwards: a step of +units in y moves
        // up by one inch.
        m_dc.windowExt = QPointF(units, units);
        m_dc.viewportExt = QPointF(dpi, -dpi);
    }
    // Isotropic and anisotropic modes keep the extents they inherit.
    updateMapping();
}

// Folds window, viewport, device frame and target into one scale and one offset per axis. With
// windowOrg.x 100, extents giving sx 0.5, m_outerX 2, target x 10 and the other origins 0, ax is 1
// and bx is 10 + (0 − 50) × 2 = −90. Logical 100, the window's origin, then lands at 10, the
// target's left edge.
void Player::updateMapping()
{
    double sx = m_dc.viewportExt.x() / m_dc.windowExt.x();
    double sy = m_dc.viewportExt.y() / m_dc.windowExt.y();
    // A zero or infinite ratio would collapse the picture or spread NaN into every point, so that
    // axis falls back to a scale of 1.
    if (!std::isfinite(sx) || sx == 0)
        sx = 1;
    if (!std::isfinite(sy) || sy == 0)
        sy = 1;
    // Mode 7 is isotropic: both axes take the smaller scale and keep their own signs. Ratios of
    // 0.5 and −0.2 become 0.2 and −0.2.
    if (m_dc.mapMode == 7) {
        const double s = std::min(std::abs(sx), std::abs(sy));
        sx = std::copysign(s, sx);
        sy = std::copysign(s, sy);
    }
    const QRectF& f = m_frame.device;
    const double ax = sx * m_outerX;
    const double ay = sy * m_outerY;
    const double bx = m_target.x() + (m_dc.viewportOrg.x() - m_dc.windowOrg.x() * sx - f.x()) * m_outerX;
    const double by = m_target.y() + (m_dc.viewportOrg.y() - m_dc.windowOrg.y() * sy - f.y()) * m_outerY;
    // Pens, brushes and fonts depend on the scale but not on the offset, so a record that only
    // moves an origin does not cause them to be rebuilt. The comparison must come before the
    // members are overwritten.
    if (ax != m_ax || ay != m_ay) {
        m_penDirty = m_brushDirty = m_fontDirty = true;
    }
    m_ax = ax;
    m_ay = ay;
    m_bx = bx;
    m_by = by;
}

// Rounds the edges and takes the size from them, so that neighbours keep a common edge. Spans 0 to
// 10.4 and 10.4 to 20.6 become 0 to 10 and 10 to 21, with neither gap nor overlap.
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
    // QRect::right() is left + width − 1, so the far edges are computed from width and height;
    // using right() would lose one logical unit on each rectangle. The sum is done in double so
    // that it cannot overflow.
    for (const QRect& r : logical)
        out += deviceRect(box(r.left(), r.top(), double(r.left()) + r.width(), double(r.top()) + r.height()));
    return out;
}

// ---- objects -------------------------------------------------------------------------------

void Player::addObject(Object object)
{
    const int index = m_slots.take();
    if (index < 0)
        return; // the table is full: GDI drops the object too
    if (std::size_t(index) >= m_objects.size())
        m_objects.resize(std::size_t(index) + 1);
    m_objects[std::size_t(index)] = std::move(object);
}

// Null for a slot that is free or out of range. The result may also hold the empty alternative, so
// callers still have to test its kind.
const Object* Player::objectAt(int index) const
{
    if (!m_slots.inUse(index) || std::size_t(index) >= m_objects.size())
        return nullptr;
    return &m_objects[std::size_t(index)];
}

// A top byte of 1 makes the low 16 bits an index into the selected palette, and black is returned
// when there is no palette or the index is past its end. Otherwise red is the lowest byte:
// 0x000000FF is pure red and 0x00FF0000 pure blue.
QColor Player::colourRef(std::uint32_t ref) const
{
    if ((ref >> 24) == 1) {
        const std::uint32_t index = ref & 0xFFFF;
        if (m_dc.palette && index < m_dc.palette->colours.size())
            return QColor(m_dc.palette->colours[index]);
        return Qt::black;
    }
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

const std::vector<QRgb>& Player::paletteColours() const
{
    static const std::vector<QRgb> none;
    return m_dc.palette ? m_dc.palette->colours : none;
}

// Word 0 is the style, word 1 the width and words 3 and 4 the colour. The width is widened to int
// before abs, so −32768 becomes 32768 without overflow.
void Player::createPen(const Params& p)
{
    if (!p.has(5))
        return addObject(std::monostate{});
    auto pen = std::make_shared<PenObject>();
    pen->style = p.u16(0);
    pen->width = std::abs(int(p.s16(1)));
    pen->colour = colourRef(p.u32(3));
    addObject(PenRef(std::move(pen)));
}

void Player::createBrush(const Params& p)
{
    if (!p.has(3))
        return addObject(std::monostate{});
    auto brush = std::make_shared<BrushObject>();
    const int style = p.u16(0);
    brush->colour = colourRef(p.u32(1));
    brush->hatch = p.u16(3);
    // Style 1 is hollow and 2 hatched; any other style is treated as solid, so the slot still gets
    // a usable brush.
    brush->kind = style == 1 ? BrushObject::Hollow : style == 2 ? BrushObject::Hatched : BrushObject::Solid;
    addObject(BrushRef(std::move(brush)));
}

// Words 0 to 8 are the fixed part, 18 bytes, and the face name follows. The check for nine words
// also keeps the subtraction of 18 below from wrapping around.
void Player::createFont(const Params& p)
{
    if (!p.has(9))
        return addObject(std::monostate{});
    auto font = std::make_shared<FontObject>();
    font->height = p.s16(0);
    font->width = p.s16(1);
    font->escapement = p.s16(2);
    font->weight = p.s16(4);
    const std::uint8_t* b = p.at(10);
    font->italic = b[0] != 0;
    font->underline = b[1] != 0;
    font->strikeOut = b[2] != 0;
    font->charset = b[3];
    font->pitchAndFamily = b[7];
    // The face name may be short and may lack its terminator: the record bounds it.
    const std::size_t room = std::min<std::size_t>(32, p.bytes() - 18);
    const std::uint8_t* name = p.at(18);
    std::size_t length = 0;
    while (length < room && name[length] != 0)
        ++length;
    DecodedText decoded;
    // Charset 2 says that the text drawn with the font is made of symbols, but the face name is
    // ordinary text, so it is decoded as charset 0.
    m_textDecoder.decode(name, length, font->charset == 2 ? 0 : font->charset, SymbolFont::None, decoded);
    font->face = decoded.text.trimmed();
    font->symbolFont = symbolFontOf(font->face);
    // Only a font with a symbol charset and no name is taken for Symbol; a named font that
    // symbolFontOf does not know stays a normal font.
    if (font->symbolFont == SymbolFont::None && font->charset == 2 && font->face.isEmpty())
        font->symbolFont = SymbolFont::Symbol;
    addObject(FontRef(std::move(font)));
}

void Player::createPalette(const Params& p)
{
    auto palette = std::make_shared<PaletteObject>();
    if (p.has(2)) {
        // The declared count is limited to the four-byte entries that really fit in the record, so
        // a short record gives a short palette. The fourth byte of each entry is not used.
        const std::size_t count = std::min<std::size_t>(p.u16(1), (p.bytes() - 4) / 4);
        palette->colours.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* e = p.at(4 + 4 * i);
            palette->colours.push_back(qRgb(e[0], e[1], e[2]));
        }
    }
    addObject(PaletteRef(std::move(palette)));
}

void Player::createRegion(const Params& p)
{
    // nextInChain, objectType, objectCount, regionSize, scanCount, maxScan, bounds, scans.
    if (!p.has(10))
        return addObject(std::monostate{});
    auto region = std::make_shared<RegionObject>();
    const std::size_t scans = p.u16(4);
    std::size_t word = 10;
    int rects = 0;
    // Each scan is a count of x values, a top, a bottom, the x values as left and right pairs, and
    // the count once more. A scan that is cut off or has an odd count ends the loop, and the
    // rectangles read so far are kept.
    for (std::size_t s = 0; s < scans && rects < maxClipRects; ++s) {
        if (!p.has(word + 3))
            break;
        const std::size_t count = p.u16(word);
        const int top = p.s16(word + 1);
        const int bottom = p.s16(word + 2);
        if (count % 2 != 0 || !p.has(word + 3 + count + 1))
            break;
        for (std::size_t i = 0; i + 1 < count && rects < maxClipRects; i += 2) {
            const int left = p.s16(word + 3 + i);
            const int right = p.s16(word + 4 + i);
            // Empty or reversed spans are dropped. Right and bottom are exclusive, so left 2 and
            // right 5 cover three units.
            if (right > left && bottom > top) {
                region->region += QRect(left, top, right - left, bottom - top);
                ++rects;
            }
        }
        // Three leading words, the x values and the repeated count: a scan with one pair takes 3 +
        // 2 + 1 = 6 words.
        word += 3 + count + 1;
    }
    addObject(RegionRef(std::move(region)));
}

// The text and background colours are handed to the 16-bit bitmap decoder as they are now, so a
// later change of colour does not affect the brush.
void Player::createPatternBrush(const Record& r)
{
    const Params& p = r.params;
    QImage pattern;
    if (r.func == CreatePatternBrush) {
        // Bitmap16 header, its unused bits pointer and 18 reserved bytes, then the rows.
        if (p.bytes() > 32)
            pattern = decodeBitmap16(p.at(0), p.bytes(), 32, m_dc.textColour.rgb(), m_dc.bkColour.rgb());
    } else if (p.has(2)) {
        // BS_PATTERN (3) may carry an old device bitmap instead of a DIB; the first word
        // tells them apart, since a DIB starts with its header's size.
        const std::uint32_t first = p.has(4) ? p.u32(2) : 0;
        const bool dib = first == 12 || (first >= 16 && first <= 124);
        if (p.u16(0) == 3 && !dib)
            pattern = decodeBitmap16(p.at(4), p.bytes() - 4, 10, m_dc.textColour.rgb(), m_dc.bkColour.rgb());
        else
            pattern = decodeMetafileDib(p.at(4), p.bytes() - 4, p.u16(1), paletteColours()).image;
    }
    // A bitmap that cannot be decoded still takes its slot, but selecting that slot then leaves
    // the current brush in place.
    if (pattern.isNull())
        return addObject(std::monostate{});
    auto brush = std::make_shared<BrushObject>();
    brush->kind = BrushObject::Pattern;
    brush->pattern = std::move(pattern);
    addObject(BrushRef(std::move(brush)));
}

// The kind of object in the slot decides what is replaced. A free slot, an empty object or a
// palette changes nothing; palettes are selected by a record of their own.
void Player::selectObject(int index)
{
    const Object* o = objectAt(index);
    if (!o)
        return;
    if (const auto* pen = std::get_if<PenRef>(o)) {
        m_dc.pen = *pen;
        m_penDirty = true;
    } else if (const auto* brush = std::get_if<BrushRef>(o)) {
        m_dc.brush = *brush;
        m_brushDirty = true;
    } else if (const auto* font = std::get_if<FontRef>(o)) {
        m_dc.font = *font;
        m_fontDirty = true;
    } else if (const auto* region = std::get_if<RegionRef>(o)) {
        // Selecting a region makes it the clip. It is mapped with the factors in force now and so
        // does not follow later mapping changes.
        setClip(deviceRegion((*region)->region) & m_baseClip);
    }
}

void Player::deleteObject(int index)
{
    // What is selected stays in use: the state holds its own reference.
    if (m_slots.release(index))
        m_objects[std::size_t(index)] = std::monostate{};
}

// At the depth cap the state is only counted. Without the count, the restore that belongs to a
// refused save would take off an older, real state.
void Player::saveDc()
{
    if (int(m_saved.size()) >= maxSavedStates) {
        ++m_phantomSaves;
        return;
    }
    m_saved.push_back(m_dc);
}

// A negative number goes back that many saves, and a positive one names a save counted from the
// first. With three saves, −1 undoes the last and 1 returns to the first by popping all three.
// Zero, or a number outside the stack, is ignored.
void Player::restoreDc(int which)
{
    const int depth = int(m_saved.size()) + m_phantomSaves;
    int pops = 0;
    if (which < 0)
        pops = -which;
    else if (which > 0)
        pops = depth - which + 1; // absolute: instance numbers count from 1
    if (pops <= 0 || pops > depth)
        return;
    // Refused saves lie on top, so they are used up first. If only those are popped, the current
    // state stays as it is, since nothing was stored for them.
    const int phantom = std::min(pops, m_phantomSaves);
    m_phantomSaves -= phantom;
    pops -= phantom;
    if (pops == 0)
        return;
    // Returns to the oldest of the popped states; the newer ones are dropped by the resize.
    m_dc = std::move(m_saved[m_saved.size() - std::size_t(pops)]);
    m_saved.resize(m_saved.size() - std::size_t(pops));
    // updateMapping marks things dirty only when the scale changes, but a restore can bring back
    // another pen, brush, font, clip or mix at the same scale, so everything is marked here.
    invalidateAll();
    updateMapping();
}

// ---- realising ------------------------------------------------------------------------------

void Player::invalidateAll()
{
    m_penDirty = m_brushDirty = m_fontDirty = m_clipDirty = true;
}

// Builds m_pen from the selected pen, the current scale and the colour part of the current mix. As
// the mix is built in, SetRop2 has to mark the pen dirty.
void Player::realisePen()
{
    if (!m_penDirty)
        return;
    m_penDirty = false;
    const PenObject& p = m_dc.pen ? *m_dc.pen : defaultPen();
    const int style = p.style & 0x0F;
    m_penNull = style == 5;
    m_penInside = style == 6;
    // For a null pen m_pen keeps its former value, so callers must look at m_penNull before they
    // use it.
    if (m_penNull)
        return;
    const Mix mix = currentMix();
    m_pen = QPen(mixed(p.colour, mix));
    // Only the x scale counts towards the width, so a line has one thickness in all directions
    // even when the axes are scaled differently.
    const double width = std::min(std::abs(double(p.width) * m_ax), maxPenPixels);
    // Width 0, and widths that shrink below one unit, become a cosmetic pen one pixel wide; thin
    // lines therefore do not fade away when the picture is drawn small.
    if (p.width == 0 || width < 1) {
        m_pen.setWidth(0);
        m_pen.setCosmetic(true);
        m_penWidth = 1;
    } else {
        m_pen.setWidthF(width);
        m_penWidth = width;
    }
    if (m_pen.isCosmetic()) {
        // One pixel wide: whole pixels at the ends and corners, as the original draws them.
        m_pen.setCapStyle(Qt::SquareCap);
        m_pen.setJoinStyle(Qt::MiterJoin);
    } else {
        switch (p.style & 0x0F00) {
        case 0x0100: m_pen.setCapStyle(Qt::SquareCap); break;
        case 0x0200: m_pen.setCapStyle(Qt::FlatCap); break;
        default: m_pen.setCapStyle(Qt::RoundCap); break;
        }
        switch (p.style & 0xF000) {
        case 0x1000: m_pen.setJoinStyle(Qt::BevelJoin); break;
        case 0x2000: m_pen.setJoinStyle(Qt::MiterJoin); break;
        default: m_pen.setJoinStyle(Qt::RoundJoin); break;
        }
    }
    // Styled lines exist only for thin pens; wider ones draw solid.
    m_penDashed = style >= 1 && style <= 4 && p.width <= 1;
    if (m_penDashed) {
        // Lengths are in pixels of the picture's own size, dash and gap in turn, for line styles 1
        // to 4.
        static const std::array<QList<qreal>, 4> patterns = {
            QList<qreal>{18, 6}, QList<qreal>{3, 3}, QList<qreal>{9, 6, 3, 6}, QList<qreal>{9, 3, 3, 3, 3, 3}};
        // Qt measures dashes in pen widths, hence the division. For a thin pen at m_pixelX 2, the
        // pattern 3, 3 becomes 6, 6, so the dashes grow with the picture; max keeps them from
        // shrinking when it is drawn smaller than its own size.
        const double unit = std::max(1.0, m_pixelX) / m_penWidth;
        QList<qreal> dashes = patterns[std::size_t(style - 1)];
        for (qreal& d : dashes)
            d = std::max(d * unit, 0.5);
        // A square cap would lengthen each dash into the gap beside it and could close short gaps.
        m_pen.setCapStyle(Qt::FlatCap);
        m_pen.setDashPattern(dashes);
    }
}

// Builds m_brush with the colour part of the SetROP2 mix already in it, which is why that record
// marks the brush dirty and why fillBlit has to colour its own copy.
void Player::realiseBrush()
{
    if (!m_brushDirty)
        return;
    m_brushDirty = false;
    const BrushObject& b = m_dc.brush ? *m_dc.brush : defaultBrush();
    const Mix mix = currentMix();
    m_brushNull = b.kind == BrushObject::Hollow;
    m_brushHatched = false;
    // Patterns keep their size relative to the picture, so a zoomed picture looks the same.
    const QTransform scale = QTransform::fromScale(m_pixelX, m_pixelY);
    switch (b.kind) {
    case BrushObject::Solid:
        m_brush = QBrush(mixed(b.colour, mix));
        break;
    case BrushObject::Hollow:
        m_brush = QBrush();
        break;
    case BrushObject::Hatched: {
        const Qt::BrushStyle style = hatchStyle(b.hatch);
        m_brush = QBrush(mixed(b.colour, mix), style);
        // Hatch lines leave gaps that need a background pass when the background mode is opaque. A
        // hatch number that fell back to a solid fill has none, so it is not counted as hatched.
        m_brushHatched = style != Qt::SolidPattern;
        if (m_brushHatched)
            m_brush.setTransform(scale);
        break;
    }
    case BrushObject::Pattern:
        if (mix.colour == Mix::Keep) {
            m_brush = QBrush(b.pattern);
            m_brush.setTransform(scale);
        } else {
            m_brush = QBrush(mixed(Qt::black, mix));
        }
        break;
    }
}

// Turns the selected font into a QFont and its metrics for the current scale. Only the y scale
// sets the size; the x scale matters when the record gives a character width.
void Player::realiseFont()
{
    if (!m_fontDirty)
        return;
    m_fontDirty = false;
    const FontObject& f = m_dc.font ? *m_dc.font : defaultFont();
    m_fontObject = &f;
    const double scale = std::abs(m_ay);
    QFont font;
    // A symbol font's text has become Unicode and takes the families that draw it.
    if (f.symbolFont != SymbolFont::None)
        font.setFamilies(familiesFor(f.symbolFont));
    else
        font.setFamily(m_families.familyFor(f.face, f.pitchAndFamily));
    // Weight 0 means no preference and becomes 400, the normal weight. The clamp keeps other
    // values within the range QFont accepts.
    font.setWeight(QFont::Weight(std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setKerning(false); // advances as the original platform lays them out

    double em = 0;
    if (f.height < 0) {
        // The em size is given directly: height −12 at a y scale of 2 gives 24 pixels.
        em = -double(f.height) * scale;
    } else if (f.height > 0) {
        // A cell height includes the internal leading: find the em that gives that cell.
        const double cell = double(f.height) * scale;
        font.setPixelSize(int(std::clamp(std::lround(cell), 1L, long(maxFontPixels))));
        const QFontMetricsF probe(font);
        // The font is measured at the cell height, and the em is reduced by the same proportion.
        // If a 20-pixel font measures 24 high, a cell of 20 gives 20 × 20 / 24, about 16.7, which
        // is set as 17 pixels.
        const double ratio = probe.height() > 0 ? font.pixelSize() / probe.height() : 1;
        em = cell * ratio;
    } else {
        em = defaultFontPixels * m_pixelY;
    }
    // Judged before the clamp below raises the size to at least 1. The negated comparison also
    // counts a NaN as tiny.
    m_fontTiny = !(em >= 0.5);
    font.setPixelSize(int(std::clamp(std::lround(em), 1L, long(maxFontPixels))));
    if (f.width != 0) {
        const QFontMetricsF natural(font);
        // The record gives the average character width, which becomes a stretch in percent: 6
        // wanted against a natural 8 gives 75. The metrics must come from the unstretched font at
        // its final pixel size.
        const double wanted = std::abs(double(f.width) * m_ax);
        if (natural.averageCharWidth() > 0)
            font.setStretch(int(std::clamp(std::lround(100 * wanted / natural.averageCharWidth()), 1L, 4000L)));
    }
    m_font = font;
    m_metrics = std::make_unique<QFontMetricsF>(m_font);
}

// ---- painting -------------------------------------------------------------------------------

void Player::applyClip()
{
    if (!m_clipDirty)
        return;
    m_clipDirty = false;
    m_painter.setClipRegion(m_dc.clip ? *m_dc.clip : m_baseClip);
}

// Touches the painter only when the mode or the hint differs from what was last applied. Every
// path that paints calls it, because the previous record may have left a raster operation on.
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
    // Half a unit puts a one-pixel line on pixel centres: a 10 by 10 box is stroked along a 9 by 9
    // one. For an inside-frame pen of width 4 the inset is 2, so the whole line stays within the
    // box.
    double inset = 0.5;
    if (m_penInside)
        inset = std::max(0.5, m_penWidth / 2);
    // A box too small for the inset is returned unchanged; adjusting it would turn it inside out.
    if (r.width() <= 2 * inset || r.height() <= 2 * inset)
        return r;
    return r.adjusted(inset, inset, -inset, -inset);
}

// The callback can run up to three times, for the hatch background, the dash gaps and the shape
// itself, so it must leave its data as it found it. Its argument says whether an outline is drawn,
// in which case the geometry moves to pixel centres. The pen is realised before the callback runs,
// so strokeBox may be called only from inside it.
template<class Draw>
void Player::paintShape(bool fill, bool stroke, Draw&& draw, bool smooth)
{
    const Mix mix = currentMix();
    if (mix.skip)
        return;
    if (fill) {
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
    // In opaque mode the gaps of a hatch show the background colour, so the shape is first filled
    // with that colour and the hatch goes on top.
    if (fill && m_brushHatched && m_dc.bkMode == bkOpaque) {
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(mixed(m_dc.bkColour, mix));
        draw(stroke);
    }
    // The gaps of a dashed line are coloured in the same way: a solid line in the background
    // colour goes under the dashes.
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
    // The outline drawn here lies over the fill and over both background passes.
    draw(stroke);
}

// Clip changes go through here so that the dirty flag is set together with them; the painter
// itself is updated at the next applyClip.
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
    // With no clip of its own the picture starts from m_baseClip, since there must be a region to
    // cut from. Each exclusion can split it into more rectangles, and one that would pass the cap
    // leaves the clip as it was.
    QRegion next = (m_dc.clip ? *m_dc.clip : m_baseClip) - deviceRect(r);
    if (next.rectCount() > maxClipRects) {
        qCDebug(lcWmf) << "clip region too complex; exclusion ignored";
        return;
    }
    setClip(std::move(next));
}

void Player::fillRegion(const QRegion& device, const QBrush& brush, const Mix& mix)
{
    if (mix.skip || device.isEmpty())
        return;
    applyClip();
    applyMix(mix, false);
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(brush);
    // Drawn as separate rectangles without outline or antialiasing, so the parts of a region join
    // without visible seams.
    for (const QRect& r : device)
        m_painter.drawRect(r);
}

// ---- drawing records ------------------------------------------------------------------------

void Player::lineTo(double x, double y)
{
    const QPointF a = pt(m_dc.position.x(), m_dc.position.y()) + QPointF(0.5, 0.5);
    const QPointF b = pt(x, y) + QPointF(0.5, 0.5);
    // The position moves even if the null pen or the mix keeps the line from being drawn, because
    // the next line starts here.
    m_dc.position = QPointF(x, y);
    paintShape(false, true, [&](bool) { m_painter.drawLine(a, b); });
}

void Player::poly(const Params& p, bool closed)
{
    if (!p.has(1))
        return;
    const int count = p.s16(0);
    // Each point takes four bytes after the two of the count, so three points need 12. This check
    // lets the loop read without testing each point.
    if (count <= 0 || std::size_t(count) * 4 > p.bytes() - 2)
        return;
    m_points.resize(count);
    for (int i = 0; i < count; ++i)
        m_points[i] = pt(readS16(p.at(2 + 4 * std::size_t(i))), readS16(p.at(4 + 4 * std::size_t(i))));
    const Qt::FillRule rule = m_dc.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill;
    if (closed) {
        paintShape(true, true, [&](bool stroked) {
            // The shared points are moved and moved back within each call, because paintShape may
            // draw the polygon more than once and a shift left behind would add up.
            if (stroked)
                m_points.translate(0.5, 0.5);
            m_painter.drawPolygon(m_points, rule);
            if (stroked)
                m_points.translate(-0.5, -0.5);
        });
    } else {
        if (count < 2)
            return;
        // No shift back is needed here: nothing reads the points again before the next polygon
        // record refills them.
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
    // The sum is kept in 64 bits and checked before any point is read, so neither the addition nor
    // the multiplication by four can wrap.
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < polys; ++i)
        total += p.u16(1 + i);
    const std::size_t first = 2 + 2 * polys;
    if (total > maxPolyPolygonPoints || total * 4 > p.bytes() - first)
        return;
    // All polygons go into one path so that the fill rule works across them: under the odd-even
    // rule, a ring inside another leaves a hole.
    QPainterPath path;
    path.setFillRule(m_dc.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    // The points of all polygons follow one another after the list of counts, so this offset runs
    // on from one polygon to the next. A polygon with no points adds nothing to the path.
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
    // The words come in reverse order, bottom, right, top, left, as in the other box records.
    const QRectF r = box(p.s16(3), p.s16(2), p.s16(1), p.s16(0));
    paintShape(true, true, [&](bool stroked) { m_painter.drawRect(stroked ? strokeBox(r) : r); }, false);
}

void Player::roundRect(const Params& p)
{
    if (!p.has(6))
        return;
    const QRectF r = box(p.s16(5), p.s16(4), p.s16(3), p.s16(2));
    // The record gives the full width and height of the corner ellipse, so each is halved, and
    // then limited to half the box, at which point the corners meet.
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
    // Word order is end y, end x, start y, start x and then the box, bottom first. A box with no
    // area returns below, before its radii are used as divisors.
    const QRectF r = box(p.s16(7), p.s16(6), p.s16(5), p.s16(4));
    if (r.width() <= 0 || r.height() <= 0)
        return;
    const QPointF start = pt(p.s16(3), p.s16(2));
    const QPointF end = pt(p.s16(1), p.s16(0));
    const bool full = p.s16(3) == p.s16(1) && p.s16(2) == p.s16(0);
    // The points only give directions from the centre; the sweep runs counter-clockwise
    // on the device. Qt's angles are the ellipse's own parameter, so scale by the radii.
    const QPointF c = r.center();
    const double rx = r.width() / 2, ry = r.height() / 2;
    // Dividing by the radii turns the ellipse into a circle before the angle is taken, and
    // negating y makes angles grow counter-clockwise. On a circle, a start to the right of the
    // centre is 0° and an end above it is 90°, a sweep of 90°.
    const double a0 = std::atan2(-(start.y() - c.y()) / ry, (start.x() - c.x()) / rx) * 180 / M_PI;
    const double a1 = std::atan2(-(end.y() - c.y()) / ry, (end.x() - c.x()) / rx) * 180 / M_PI;
    double sweep = a1 - a0;
    // Makes the sweep positive: from 90° to 0° the difference is −90, which becomes 270, the long
    // way round counter-clockwise.
    while (sweep <= 0)
        sweep += 360;
    if (full)
        sweep = 360;
    // Built inside the callback because the box differs with and without an outline. A pie starts
    // at the centre and closes back to it, a chord closes straight from end to start, and an arc
    // stays open and is not filled.
    auto shape = [&](const QRectF& b) {
        QPainterPath path;
        if (kind == 1) {
            path.moveTo(b.center());
            path.arcTo(b, a0, sweep);
            path.closeSubpath();
        } else {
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
    applyMix(Mix{}, false);
    // The dot covers one logical unit but never less than one painter unit, so single pixels
    // neither vanish in a reduced picture nor leave gaps in an enlarged one. It ignores the
    // SetROP2 mix.
    m_painter.fillRect(QRectF(at, QSizeF(std::max(1.0, std::abs(m_ax)), std::max(1.0, std::abs(m_ay)))), c);
}

void Player::textOut(const Params& p)
{
    if (!p.has(1))
        return;
    const int declared = p.s16(0);
    if (declared <= 0)
        return;
    std::size_t count = std::min<std::size_t>(std::size_t(declared), p.bytes() - 2);
    // The string is padded to an even length, and y and x follow it. With a declared length of 5
    // the position words begin at byte 2 + 6 = 8.
    std::size_t pos = 2 + ((std::size_t(declared) + 1) & ~std::size_t(1));
    if (pos + 4 > p.bytes()) {
        // The length runs past the record: keep what fits before the position words.
        if (p.bytes() < 6)
            return;
        // For a declared length of 5 in a 10-byte record, the position is taken from the last four
        // bytes, at 6, and four characters remain.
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
    const int declared = std::max<int>(0, p.s16(2));
    const int options = p.u16(3);
    std::size_t at = 8;
    std::optional<QRectF> rect;
    // The rectangle's four words are present only when one of these flags is set; the string then
    // starts at byte 16 and not at 8.
    if (options & (EtoOpaque | EtoClipped)) {
        if (!p.has(8))
            return;
        rect = box(p.s16(4), p.s16(5), p.s16(6), p.s16(7));
        at = 16;
    }
    const std::size_t count = std::min<std::size_t>(std::size_t(declared), p.bytes() - at);
    // The distances start after the padded string: three characters from byte 8 put them at byte
    // 12.
    const std::size_t dxAt = at + ((std::size_t(declared) + 1) & ~std::size_t(1));
    const std::size_t stride = (options & EtoPdy) ? 4 : 2;
    std::vector<double> dx;
    // Distances are used only if there is one for each byte of the string; a partial array is
    // ignored as a whole and the font's own advances are used. With EtoPdy the y half of each pair
    // is skipped.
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
    // Text and its background ignore the SetROP2 mix. The clip is set here, while the base
    // transform is still in force.
    applyClip();
    applyMix(Mix{}, false);
    // Comes before the test for an empty string, because a record with no characters is a usual
    // way to fill a rectangle with the background colour.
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
    // Widths are worked out per character only when the record gives distances or extra spacing is
    // set; otherwise the string is laid out and drawn as a whole.
    const bool perGlyph = dx || m_dc.charExtra != 0;
    if (perGlyph) {
        advances.resize(std::size_t(text.size()), 0);
        std::size_t byte = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const int owned = m_decoded.bytesPerUnit[std::size_t(i)];
            double a = 0;
            if (dx) {
                // Distances belong to bytes, while the text is in UTF-16 units, so each unit adds
                // up those of the bytes it came from. A two-byte character with distances 5 and 5
                // at an x scale of 2 advances by 20. Units that own no bytes advance by 0.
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

    const QPointF origin = (m_dc.textAlign & TaUpdateCp) ? pt(m_dc.position.x(), m_dc.position.y()) : pt(x, y);
    double left = 0;
    if ((m_dc.textAlign & TaCenter) == TaCenter)
        left = -width / 2;
    else if (m_dc.textAlign & TaRight)
        left = -width;
    // Without a vertical flag the reference point is the top of the cell, so the baseline lies one
    // ascent below it.
    double baseline = fm.ascent();
    if ((m_dc.textAlign & TaBaseline) == TaBaseline)
        baseline = 0;
    else if (m_dc.textAlign & TaBottom)
        baseline = -fm.descent();
    const double angle = f.escapement / 10.0;

    if (m_dc.textAlign & TaUpdateCp) {
        // The current position moves past the text, along its direction.
        const double along = (m_dc.textAlign & TaCenter) == TaCenter ? 0 : (m_dc.textAlign & TaRight) ? -width : width;
        const double rad = angle * M_PI / 180;
        // The advance is in painter units along the text's direction, but the position is logical,
        // so each part is divided by its axis scale. The sine is negated because painter y grows
        // downwards.
        const double dxl = m_ax != 0 ? along * std::cos(rad) / m_ax : 0;
        const double dyl = m_ay != 0 ? -along * std::sin(rad) / m_ay : 0;
        m_dc.position += QPointF(dxl, dyl);
    }

    // Cut while the base transform is still in force, because the rectangle is not rotated with
    // the text.
    if ((options & EtoClipped) && rect)
        m_painter.setClipRect(*rect, Qt::IntersectClip);
    QTransform local = QTransform::fromTranslate(origin.x(), origin.y());
    // Qt's positive rotation runs clockwise on the screen and escapement runs counter-clockwise,
    // hence the minus sign.
    if (angle != 0)
        local.rotate(-angle);
    m_painter.setTransform(local * m_baseTransform);

    // Skip what cannot show: only the visible part of a huge string costs glyphs.
    const QRectF visible = local.inverted().mapRect(QRectF((m_dc.clip ? *m_dc.clip : m_baseClip).boundingRect()));
    const QRectF whole(left, baseline - fm.ascent(), width, fm.ascent() + fm.descent());
    // A width of 0 is let through because such a rectangle intersects nothing, although glyphs
    // laid over each other by zero distances would still show.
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
                // Glyphs may reach beyond their advance, so the widest glyph is used as a margin
                // on both sides; without it, letters at the edge of the clip would be dropped.
                const double reach = std::max(a, fm.maxWidth());
                if (pen + reach >= visible.left() && pen - reach <= visible.right())
                    m_painter.drawText(QPointF(pen, baseline), glyph);
                // Moves on for hidden glyphs too, so the visible ones keep their places. A
                // surrogate pair was drawn as one glyph, and its second half is skipped.
                pen += a;
                if (pair)
                    ++i;
            }
        } else {
            double pen = left;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const double a = advances[std::size_t(i)];
                // A low surrogate was already drawn with the unit before it, and a unit that owns
                // no bytes is not drawn on its own; both still add their advance below.
                if (m_decoded.bytesPerUnit[std::size_t(i)] > 0 && !text.at(i).isLowSurrogate()) {
                    const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
                    const double reach = std::max(std::abs(a), fm.maxWidth());
                    if (pen + reach >= visible.left() && pen - reach <= visible.right())
                        m_painter.drawText(QPointF(pen, baseline), text.mid(i, pair ? 2 : 1));
                }
                pen += a;
            }
        }
        if (f.underline || f.strikeOut) {
            const double thickness = std::max(1.0, fm.lineWidth());
            // Drawn as one bar over the whole width, so it also runs through the gaps that wide
            // character spacing leaves. The width may be negative when distances are, hence
            // normalized.
            if (f.underline)
                m_painter.fillRect(QRectF(left, baseline + fm.underlinePos(), width, thickness).normalized(), m_dc.textColour);
            if (f.strikeOut)
                m_painter.fillRect(QRectF(left, baseline - fm.strikeOutPos(), width, thickness).normalized(), m_dc.textColour);
        }
    }
    m_painter.setTransform(m_baseTransform);
    if ((options & EtoClipped) && rect)
        m_clipDirty = true;
}

void Player::fillBlit(const QRectF& rect, int rop2)
{
    if (rect.isEmpty())
        return;
    const Mix mix = mixOfRop2(rop2, m_rasterOps);
    if (mix.skip)
        return;
    realiseBrush();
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

// The destination may have negative extents, which mirror the picture. The source image is shared
// and is copied only if the mix has to change its pixels.
void Player::drawBitmap(const QImage& source, bool bottomUp, const Blit& b, int rop2)
{
    const Mix mix = mixOfRop2(rop2, m_rasterOps);
    if (mix.skip)
        return;
    const QPointF d0 = pt(b.xDest, b.yDest);
    const QPointF d1 = pt(double(b.xDest) + b.destWidth, double(b.yDest) + b.destHeight);
    // Whole pixels, so strips of one picture meet without seams.
    const QRectF exact = QRectF(d0, d1).normalized();
    const QRectF dest(QPointF(std::round(exact.left()), std::round(exact.top())),
                      QPointF(std::round(exact.right()), std::round(exact.bottom())));
    if (dest.isEmpty())
        return;
    // Crop only to a source rectangle that lies inside the bitmap. Rows of a bottom-up
    // bitmap count from its last line.
    QRectF src(0, 0, source.width(), source.height());
    // A source rectangle that is empty or reaches outside the bitmap is not cut to fit; the whole
    // bitmap is then drawn into the destination.
    if (b.srcWidth > 0 && b.srcHeight > 0 && b.xSrc >= 0 && b.ySrc >= 0 && b.xSrc + b.srcWidth <= source.width() &&
        b.ySrc + b.srcHeight <= source.height()) {
        // The decoded image has its top row first, while the record counts rows from the bottom:
        // for a height of 100, ySrc 10 and srcHeight 20, the first row is 100 − 10 − 20 = 70.
        const int top = bottomUp ? source.height() - b.ySrc - b.srcHeight : b.ySrc;
        src = QRectF(b.xSrc, top, b.srcWidth, b.srcHeight);
    }
    applyClip();
    // The result does not depend on the bitmap's pixels, so a plain fill of the destination is
    // enough.
    if (mix.colour == Mix::Black || mix.colour == Mix::White) {
        applyMix(Mix{}, false);
        m_painter.fillRect(dest, mix.colour == Mix::Black ? Qt::black : Qt::white);
        return;
    }
    QImage image = source;
    // Raster operations work on colour bits and not on partial transparency, so the alpha channel
    // is removed first.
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
        // Mirrors about the centre of the destination, so the picture turns over in place instead
        // of moving away. The clip was set earlier, under the base transform.
        flip.translate(c.x(), c.y());
        flip.scale(mirrorX ? -1 : 1, mirrorY ? -1 : 1);
        flip.translate(-c.x(), -c.y());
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

// Splits the record by what its raster operation needs: without a source it is a brush fill, and
// with one the bitmap is decoded and drawn. An operation that needs a source but comes without a
// bitmap draws nothing.
void Player::blit(const Record& r)
{
    const auto b = readBlit(r);
    if (!b || b->destWidth == 0 || b->destHeight == 0)
        return;
    const QRectF dest = box(b->xDest, b->yDest, double(b->xDest) + b->destWidth, double(b->yDest) + b->destHeight);
    if (!b->hasBitmap || !ropUsesSource(b->rop)) {
        // No source to copy: the operation mixes the brush with what is there.
        if (!ropUsesSource(b->rop))
            fillBlit(dest, rop2OfPatternRop(b->rop));
        return;
    }
    const Params& p = r.params;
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

// The first word names the region's slot. The region is mapped at each use, so one object can be
// drawn under several mappings.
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
        if (!brushRef || (*brushRef)->kind == BrushObject::Hollow)
            return;
        // Fill and frame records name their own brush by slot and ignore both the selected brush
        // and the SetROP2 mix; PaintRegion uses both.
        const BrushObject& b = **brushRef;
        QBrush brush = b.kind == BrushObject::Pattern ? QBrush(b.pattern)
                                                      : QBrush(b.colour, b.kind == BrushObject::Hatched ? hatchStyle(b.hatch) : Qt::SolidPattern);
        QRegion area = device;
        if (r.func == FrameRegion && p.has(4)) {
            // The border: what the region loses when shrunk by the frame's width and height.
            const int w = std::max(1, int(std::lround(clampCoordinate(std::abs(p.s16(3) * m_ax)))));
            const int h = std::max(1, int(std::lround(clampCoordinate(std::abs(p.s16(2) * m_ay)))));
            // A pixel belongs to the inner part only if its neighbours at the frame's distance on
            // all four sides are in the region too. A 10-pixel wide region with a frame of 2 keeps
            // columns 2 to 7, leaving two on each side. Unlike insetting a box, this works for a
            // region of any shape.
            const QRegion inner = device & device.translated(w, 0) & device.translated(-w, 0) & device.translated(0, h) &
                                  device.translated(0, -h);
            area = device - inner;
        }
        fillRegion(area, brush, Mix{});
        break;
    }
    case PaintRegion:
        realiseBrush();
        if (!m_brushNull)
            fillRegion(device, m_brush, currentMix());
        break;
    case InvertRegion: {
        Mix m;
        // Inversion needs the destination's pixels, so on an engine without raster operations the
        // record draws nothing.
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
            // The words are y divisor, y factor, x divisor, x factor. The result is cut to a whole
            // number: 100 × 3 / 2 gives 150, while 1 × 1 / 2 gives 0, which is replaced by 1 so
            // that the mapping never divides by zero.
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
    // These objects are not built, but they take a slot so that the numbers of later objects stay
    // right.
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
            // The realised pen and brush colours include the mix, so they would keep the old
            // operation's black, white or inverted colour without this.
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
        if (p.has(2) && m_dc.clip) {
            // An offset is a distance, so only the scale applies and not the origin. It is rounded
            // to whole units because QRegion holds integers. Without a clip of its own there is
            // nothing to move.
            const int dx = int(std::lround(clampCoordinate(p.s16(1) * m_ax)));
            const int dy = int(std::lround(clampCoordinate(p.s16(0) * m_ay)));
            setClip(m_dc.clip->translated(dx, dy) & m_baseClip);
        }
        break;

    // drawing
    case MoveTo:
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

} // namespace

} // namespace kv::codec::wmf

namespace kv::codec {

// Draws nothing if the painter is not active, the target is empty or the data cannot be analysed;
// the caller is not told which.
void playWmf(const std::uint8_t* data, std::size_t size, QPainter& painter, const QRectF& target)
{
    const QRectF area = target.normalized();
    // The finite check is separate because isEmpty does not catch a NaN or infinite size, and the
    // mapping factors are computed from these sizes.
    if (!painter.isActive() || area.isEmpty() || !std::isfinite(area.width()) || !std::isfinite(area.height()))
        return;
    const auto frame = wmf::analyse(data, size);
    if (!frame)
        return;
    // The player keeps a reference to the frame, so the frame must stay a local that outlives it.
    wmf::Player player(data, size, *frame, painter, area);
    player.play();
}

} // namespace kv::codec
