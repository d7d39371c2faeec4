// SPDX-License-Identifier: MIT
// The objects a metafile creates, selects and deletes (pens, brushes, fonts, palettes and
// regions), and the selected ones realised as Qt pens, brushes and fonts for the mapping.
#include "wmf/wmf_bitmap.h"
#include "wmf/wmf_player.h"

#include <array>

namespace kv::codec::wmf {

namespace {

// Stands in while m_dc.pen is null, so realisePen() needs no separate path for a picture that
// draws before selecting a pen.
const PenObject& defaultPen()
{
    static const PenObject pen;
    return pen;
}
// realiseFont() keeps this object's address in m_fontObject, so it has to outlive the call, as a
// function-local static does.
const FontObject& defaultFont()
{
    static const FontObject font;
    return font;
}

} // namespace

// Stays outside the unnamed namespace because fillBlit() also falls back to it when no brush is
// selected.
const BrushObject& defaultBrush()
{
    static const BrushObject brush;
    return brush;
}

// A number outside 0 to 5 gives SolidPattern, which realiseBrush() reads as "not hatched": such a
// brush fills plainly and gets neither a transform nor a background pass.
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

// ---- objects -------------------------------------------------------------------------------

void Player::addObject(Object object)
{
    // Later records name objects by slot number, so a create method that cannot use its record
    // still adds a std::monostate. Taking no slot would shift the numbers of the objects created
    // after it.
    const int index = m_slots.take();
    if (index < 0)
        return; // the table is full: GDI drops the object too
    if (std::size_t(index) >= m_objects.size())
        m_objects.resize(std::size_t(index) + 1);
    m_objects[std::size_t(index)] = std::move(object);
}

// Null means a free slot, but a slot whose creation failed gives a non-null pointer to
// std::monostate, so callers still test the variant's type. The pointer leads into m_objects and
// may dangle once addObject() grows that vector.
const Object* Player::objectAt(int index) const
{
    if (!m_slots.inUse(index) || std::size_t(index) >= m_objects.size())
        return nullptr;
    return &m_objects[std::size_t(index)];
}

QColor Player::colourRef(std::uint32_t ref) const
{
    // With a top byte of 1 the low 16 bits index the selected palette; otherwise the bytes are
    // red, green and blue from the lowest up. So 0x01000003 is entry 3 and 0x000000FF is pure red.
    // The look-up happens now, so a pen created here keeps its colour when another palette is
    // selected later.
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
    brush->kind = style == 1 ? BrushObject::Hollow : style == 2 ? BrushObject::Hatched : BrushObject::Solid;
    addObject(BrushRef(std::move(brush)));
}

void Player::createFont(const Params& p)
{
    // Nine words are the 18 bytes before the face name. They cover the flag bytes at offsets 10 to
    // 17 and keep the subtraction of 18 below from wrapping.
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
    // Charset 2 describes the glyphs, not the spelling of the face name, so the name is decoded
    // with charset 0 and without any symbol mapping. The decoded name then decides which symbol
    // font this is.
    m_textDecoder.decode(name, length, font->charset == 2 ? 0 : font->charset, SymbolFont::None, decoded);
    font->face = decoded.text.trimmed();
    font->symbolFont = symbolFontOf(font->face);
    if (font->symbolFont == SymbolFont::None && font->charset == 2 && font->face.isEmpty())
        font->symbolFont = SymbolFont::Symbol;
    addObject(FontRef(std::move(font)));
}

void Player::createPalette(const Params& p)
{
    auto palette = std::make_shared<PaletteObject>();
    if (p.has(2)) {
        // The stated count is cut to the entries the record holds: 256 entries claimed in a
        // 44-byte record give 10. A record too short for a count still yields a palette, an empty
        // one, and colourRef() then answers black for its indices.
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
    for (std::size_t s = 0; s < scans && rects < maxClipRects; ++s) {
        if (!p.has(word + 3))
            break;
        const std::size_t count = p.u16(word);
        const int top = p.s16(word + 1);
        const int bottom = p.s16(word + 2);
        // Coordinates come in left and right pairs, so an odd count marks a damaged scan. Reading
        // stops there or where the scan would overrun the record, and the rectangles gathered so
        // far are kept.
        if (count % 2 != 0 || !p.has(word + 3 + count + 1))
            break;
        for (std::size_t i = 0; i + 1 < count && rects < maxClipRects; i += 2) {
            const int left = p.s16(word + 3 + i);
            const int right = p.s16(word + 4 + i);
            if (right > left && bottom > top) {
                region->region += QRect(left, top, right - left, bottom - top);
                ++rects;
            }
        }
        // Steps over the three leading words, the coordinates and one closing word: a scan with
        // one pair, count 2, takes 6 words.
        word += 3 + count + 1;
    }
    addObject(RegionRef(std::move(region)));
}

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
        // A DIB header of 40 bytes reads as 40 here. In an old bitmap the same four bytes are its
        // type and width, so type 0 and width 8 read as 524288, far outside the range.
        const bool dib = first == 12 || (first >= 16 && first <= 124);
        if (p.u16(0) == 3 && !dib)
            pattern = decodeBitmap16(p.at(4), p.bytes() - 4, 10, m_dc.textColour.rgb(), m_dc.bkColour.rgb());
        else
            pattern = decodeMetafileDib(p.at(4), p.bytes() - 4, p.u16(1), paletteColours()).image;
    }
    if (pattern.isNull())
        return addObject(std::monostate{});
    auto brush = std::make_shared<BrushObject>();
    brush->kind = BrushObject::Pattern;
    brush->pattern = std::move(pattern);
    addObject(BrushRef(std::move(brush)));
}

void Player::selectObject(int index)
{
    // Only the reference and a dirty flag change here; the Qt object is built when something is
    // drawn with it. A std::monostate matches no branch, so selecting a failed object leaves the
    // earlier selection in force. Palettes are not handled here but by the SelectPalette record.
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
        // applyClip() replaces the painter's clip with this region, so it must already be cut to
        // m_baseClip or drawing could leave the target.
        setClip(deviceRegion((*region)->region) & m_baseClip);
    }
}

void Player::deleteObject(int index)
{
    // What is selected stays in use: the state holds its own reference.
    if (m_slots.release(index))
        m_objects[std::size_t(index)] = std::monostate{};
}
// ---- realising ------------------------------------------------------------------------------

void Player::realisePen()
{
    // The realised pen has the mapping scale and the raster mix baked in, so whatever changes
    // either of them must set m_penDirty, or shapes go on using the old width or colour.
    if (!m_penDirty)
        return;
    m_penDirty = false;
    const PenObject& p = m_dc.pen ? *m_dc.pen : defaultPen();
    // The low four bits hold the line style, the higher ones the cap and join tested further down:
    // 0x2201 is a dashed style with a flat cap and a mitre join.
    const int style = p.style & 0x0F;
    m_penNull = style == 5;
    m_penInside = style == 6;
    if (m_penNull)
        return;
    const Mix mix = currentMix();
    m_pen = QPen(mixed(p.colour, mix));
    const double width = std::min(std::abs(double(p.width) * m_ax), maxPenPixels);
    // A width of 3 at a scale of 0.2 would be 0.6 pixels, so it becomes a cosmetic one-pixel line.
    // m_penWidth is then 1, not 0, because the dash unit divides by it.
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
        static const std::array<QList<qreal>, 4> patterns = {
            QList<qreal>{18, 6}, QList<qreal>{3, 3}, QList<qreal>{9, 6, 3, 6}, QList<qreal>{9, 3, 3, 3, 3, 3}};
        // Qt measures dashes in pen widths, while the table is in pixels of the picture. With
        // m_pixelX 2 and a pen 4 wide the unit is 0.5, so the 18 becomes 9 pen widths, which is 36
        // device pixels.
        const double unit = std::max(1.0, m_pixelX) / m_penWidth;
        QList<qreal> dashes = patterns[std::size_t(style - 1)];
        for (qreal& d : dashes)
            d = std::max(d * unit, 0.5);
        // Overrides the cap chosen above. A square cap would lengthen each dash by half a pen
        // width at both ends and eat into the gaps.
        m_pen.setCapStyle(Qt::FlatCap);
        m_pen.setDashPattern(dashes);
    }
}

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
        m_brushHatched = style != Qt::SolidPattern;
        if (m_brushHatched)
            m_brush.setTransform(scale);
        break;
    }
    case BrushObject::Pattern:
        // mixed() can only change a plain colour, not a texture, so under any other mix one flat
        // colour worked out from black replaces the pattern.
        if (mix.colour == Mix::Keep) {
            m_brush = QBrush(b.pattern);
            m_brush.setTransform(scale);
        } else {
            m_brush = QBrush(mixed(Qt::black, mix));
        }
        break;
    }
}

void Player::realiseFont()
{
    if (!m_fontDirty)
        return;
    m_fontDirty = false;
    const FontObject& f = m_dc.font ? *m_dc.font : defaultFont();
    // A raw pointer, valid because m_dc.font holds a reference to the same object or because the
    // default is static.
    m_fontObject = &f;
    const double scale = std::abs(m_ay);
    QFont font;
    // A symbol font's text has become Unicode and takes the families that draw it.
    if (f.symbolFont != SymbolFont::None)
        font.setFamilies(familiesFor(f.symbolFont));
    else
        font.setFamily(m_families.familyFor(f.face, f.pitchAndFamily));
    font.setWeight(QFont::Weight(std::clamp(f.weight == 0 ? 400 : f.weight, 1, 1000)));
    font.setItalic(f.italic);
    font.setKerning(false); // advances as the original platform lays them out

    double em = 0;
    if (f.height < 0) {
        em = -double(f.height) * scale;
    } else if (f.height > 0) {
        // A cell height includes the internal leading: find the em that gives that cell.
        const double cell = double(f.height) * scale;
        font.setPixelSize(int(std::clamp(std::lround(cell), 1L, long(maxFontPixels))));
        const QFontMetricsF probe(font);
        // If a 20-pixel probe measures 25 high, the ratio is 0.8 and a cell of 20 needs an em of
        // 16. The probe's own pixel size is used, not the cell, since it was rounded and clamped.
        const double ratio = probe.height() > 0 ? font.pixelSize() / probe.height() : 1;
        em = cell * ratio;
    } else {
        em = defaultFontPixels * m_pixelY;
    }
    // Written as a negated comparison so that a NaN size counts as tiny too. The size set next is
    // at least 1, so this flag is the only trace of a smaller em.
    m_fontTiny = !(em >= 0.5);
    font.setPixelSize(int(std::clamp(std::lround(em), 1L, long(maxFontPixels))));
    if (f.width != 0) {
        // Has to be measured after the final pixel size is set. Stretch is a percentage of the
        // natural width: 6 pixels wanted against 8 natural gives 75.
        const QFontMetricsF natural(font);
        const double wanted = std::abs(double(f.width) * m_ax);
        if (natural.averageCharWidth() > 0)
            font.setStretch(int(std::clamp(std::lround(100 * wanted / natural.averageCharWidth()), 1L, 4000L)));
    }
    m_font = font;
    m_metrics = std::make_unique<QFontMetricsF>(m_font);
}
} // namespace kv::codec::wmf
