// SPDX-License-Identifier: MIT
// The metafile player's own state, shared by the files that play the records: the device
// context (wmf_dc_state.cpp), the objects and their realisation as Qt pens, brushes and fonts
// (wmf_objects.cpp), the drawing records (wmf_player.cpp) and the text records (wmf_text_out.cpp).
// Not part of the library's interface.
#pragma once
#include "wmf/wmf_font_family.h"
#include "wmf/wmf_format.h"
#include "wmf/wmf_text.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcWmf)

namespace kv::codec::wmf {

// Bounds that keep a hostile file from costing unbounded memory or time.
inline constexpr double coordinateLimit = 1 << 20; // painter units either side of zero
inline constexpr int maxSavedStates = 1024;
inline constexpr int maxClipRects = 4000;
inline constexpr std::size_t maxPolyPolygonPoints = 1 << 20;
inline constexpr double maxFontPixels = 8192;
inline constexpr double maxPenPixels = 65536;
inline constexpr double defaultFontPixels = 16; // at the picture's own size

inline constexpr int bkOpaque = 2;

struct PenObject {
    int style = 0;      // low nibble: line style; 0x0F00 end cap; 0xF000 join
    int width = 0;      // logical; 0 = one device pixel
    QColor colour = Qt::black;
};

struct BrushObject {
    enum Kind { Solid, Hollow, Hatched, Pattern };
    Kind kind = Solid;
    QColor colour = Qt::white;
    int hatch = 0;
    QImage pattern;
};

struct FontObject {
    int height = 0, width = 0, escapement = 0, weight = 0;
    bool italic = false, underline = false, strikeOut = false;
    int charset = 0, pitchAndFamily = 0;
    QString face;
    SymbolFont symbolFont = SymbolFont::None; // bytes go through that font's own table
};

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

struct DcState {
    int mapMode = 8;
    QPointF windowOrg, windowExt{1, 1}, viewportOrg, viewportExt{1, 1};
    PenRef pen;
    BrushRef brush;
    FontRef font;
    PaletteRef palette;
    QColor textColour = Qt::black;
    QColor bkColour = Qt::white;
    int bkMode = bkOpaque;
    int rop2 = 13;
    int polyFillMode = 1;
    int textAlign = 0;
    int stretchMode = 1;
    int charExtra = 0;
    QPointF position; // logical
    std::optional<QRegion> clip; // painter coordinates, already within the target
};

// How a binary raster operation is carried out with QPainter.
struct Mix {
    enum Colour { Keep, Black, White, Invert };
    bool skip = false;
    bool raster = false;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    Colour colour = Keep;
};

Mix mixOfRop2(int rop2, bool rasterOps);
// The colour that c draws in under the mix (some mixes draw black, white or the inverse).
QColor mixed(const QColor& c, const Mix& m);

Qt::BrushStyle hatchStyle(int hatch);
const BrushObject& defaultBrush();

inline double clampCoordinate(double v)
{
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -coordinateLimit, coordinateLimit);
}

class Player {
public:
    Player(const std::uint8_t* data, std::size_t size, const Frame& frame, QPainter& painter, const QRectF& target);
    void play();

private:
    void dispatch(const Record& r);

    // the device context: mapping, saved states, clipping
    void setMapMode(int mode);
    void updateMapping();
    QPointF pt(double x, double y) const
    {
        return QPointF(clampCoordinate(m_ax * x + m_bx), clampCoordinate(m_ay * y + m_by));
    }
    QRectF box(double left, double top, double right, double bottom) const
    {
        return QRectF(pt(left, top), pt(right, bottom)).normalized();
    }
    QRect deviceRect(const QRectF& r) const;
    QRegion deviceRegion(const QRegion& logical) const;
    void saveDc();
    void restoreDc(int which);
    void invalidateAll();
    void setClip(std::optional<QRegion> clip);
    void intersectClip(const QRectF& r);
    void excludeClip(const QRectF& r);
    Mix currentMix() const { return mixOfRop2(m_dc.rop2, m_rasterOps); }

    // objects
    void addObject(Object object);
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

    // realising the selected objects for the current mapping
    void realisePen();
    void realiseBrush();
    void realiseFont();

    // painting
    void applyClip();
    void applyMix(const Mix& m, bool smoothEdges);
    // smooth: whether edges may be antialiased (never for upright rectangles, which only blur).
    template<class Draw>
    void paintShape(bool fill, bool stroke, Draw&& draw, bool smooth = true);
    QRectF strokeBox(const QRectF& r) const;
    void fillRegion(const QRegion& device, const QBrush& brush, const Mix& mix);

    // drawing records
    void lineTo(double x, double y);
    void poly(const Params& p, bool closed);
    void polyPolygon(const Params& p);
    void rectangle(const Params& p);
    void roundRect(const Params& p);
    void ellipse(const Params& p);
    void arcLike(const Params& p, int kind);
    void setPixel(const Params& p);
    void blit(const Record& r);
    void fillBlit(const QRectF& rect, int rop2);
    void drawBitmap(const QImage& image, bool bottomUp, const Blit& b, int rop2);
    void regionRecord(const Record& r);

    // text records
    void textOut(const Params& p);
    void extTextOut(const Params& p);
    void drawText(double x, double y, const std::uint8_t* bytes, std::size_t count, const std::vector<double>* dx,
                  int options, const std::optional<QRectF>& rect);

    const std::uint8_t* m_data;
    std::size_t m_size;
    const Frame& m_frame;
    QPainter& m_painter;
    QRectF m_target;
    QTransform m_baseTransform;
    QRegion m_baseClip;
    bool m_rasterOps = false;
    double m_outerX = 1, m_outerY = 1; // device units to painter units
    double m_pixelX = 1, m_pixelY = 1; // pixels of the picture's own size to painter units

    DcState m_dc;
    std::vector<DcState> m_saved;
    int m_phantomSaves = 0; // saves refused at the depth cap, so restores still pair up

    SlotNumbers m_slots;
    std::vector<Object> m_objects;

    // logical -> painter: x' = ax * x + bx
    double m_ax = 1, m_bx = 0, m_ay = 1, m_by = 0;

    // realised state
    bool m_penDirty = true, m_brushDirty = true, m_fontDirty = true, m_clipDirty = true;
    QPen m_pen;
    bool m_penNull = false, m_penDashed = false, m_penInside = false;
    double m_penWidth = 0;
    QBrush m_brush;
    bool m_brushNull = false, m_brushHatched = false;
    QFont m_font;
    std::unique_ptr<QFontMetricsF> m_metrics;
    bool m_fontTiny = false;
    const FontObject* m_fontObject = nullptr;
    QPainter::CompositionMode m_appliedMode = QPainter::CompositionMode_SourceOver;
    bool m_appliedAa = true;

    FamilyChoice m_families;
    TextDecoder m_textDecoder;
    DecodedText m_decoded;
    QPolygonF m_points;
};

} // namespace kv::codec::wmf
