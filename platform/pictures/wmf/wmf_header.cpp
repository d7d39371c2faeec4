// SPDX-License-Identifier: MIT
// Recognising a metafile and finding the size it wants to be shown at.
#include "wmf/wmf_format.h"

#include "codec/codec.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Checks the header, walks the records and works out a Frame. readHeader() decides whether the
// bytes are accepted and where the records begin. analyse() then takes the placeable box if it has
// an area; otherwise it runs RecordReader over the records and feeds them to a SizeScan, whose
// window, viewport or drawn bounds stand in for the box. readBlit() decodes blit geometry for that
// scan. looksLikeWmf() stops after the header, while probeWmf() goes through analyse().
Q_LOGGING_CATEGORY(lcWmfHeader, "kv.codec.wmf", QtWarningMsg)

namespace kv::codec::wmf {

namespace {

// Limit in pixels for either side of the size roundSize() returns.
constexpr int maxSide = 16384;
// Side of the square used when the records set no extent and draw nothing the scan measures.
constexpr double defaultSide = 1024;

} // namespace

// An inch is 25.4 mm, so steps of 0.1 mm make 254. Callers take 0 to mean that the mode has no
// fixed physical scale.
int unitsPerInchOfMode(int mapMode)
{
    switch (mapMode) {
    case 2: return 254;  // 0.1 mm
    case 3: return 2540; // 0.01 mm
    case 4: return 100;  // 0.01 inch
    case 5: return 1000; // 0.001 inch
    case 6: return 1440; // twips
    default: return 0;
    }
}

// The placeable key only moves the standard header 22 bytes further in, so such a file needs at
// least 40 bytes. Null or short data gives nullopt.
std::optional<Header> readHeader(const std::uint8_t* data, std::size_t size)
{
    if (!data)
        return std::nullopt;
    Header h;
    std::size_t offset = 0;
    if (size >= 4 && readU32(data) == placeableKey) {
        if (size < placeableSize + headerSize)
            return std::nullopt;
        h.placeable = true;
        h.left = readS16(data + 6);
        h.top = readS16(data + 8);
        h.right = readS16(data + 10);
        h.bottom = readS16(data + 12);
        const int inch = readU16(data + 14);
        h.unitsPerInch = inch == 0 ? 1440 : inch;
        // XOR of the ten 16-bit words that precede the stored checksum at byte 20.
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < 10; ++i)
            sum ^= readU16(data + 2 * i);
        // Some writers leave the checksum 0; it decides nothing.
        h.checksumOk = sum == readU16(data + 20);
        offset = placeableSize;
    } else if (size < headerSize) {
        return std::nullopt;
    }
    const std::uint8_t* p = data + offset;
    const std::uint16_t type = readU16(p);
    const std::uint16_t words = readU16(p + 2);
    const std::uint16_t version = readU16(p + 4);
    // The header states its own length in 16-bit words: 9 words are the 18 bytes of headerSize.
    if ((type != 1 && type != 2) || words != 9)
        return std::nullopt;
    // Without the placeable key, four bytes are thin evidence: the version must be a real one.
    if (!h.placeable && version != 0x0100 && version != 0x0300)
        return std::nullopt;
    h.objectCount = readU16(p + 10);
    h.recordsOffset = offset + headerSize;
    return h;
}

// Writes out only on success, and once it has returned false it keeps doing so. The parameters
// point into the caller's buffer, which must outlive the record.
bool RecordReader::next(Record& out)
{
    if (m_done)
        return false;
    // The first test keeps the unsigned subtraction from wrapping. The 6 bytes are the size and
    // function fields that open a record.
    if (m_offset > m_size || m_size - m_offset < 6) {
        m_done = true;
        return false;
    }
    const std::uint32_t words = readU32(m_data + m_offset);
    const std::uint16_t func = readU16(m_data + m_offset + 4);
    // Widened first, because a large word count doubled in 32 bits would wrap and could pass the
    // check below.
    const std::uint64_t bytes = std::uint64_t(words) * 2;
    // The size counts its own 3 words of framing. A smaller one would wrap the parameter length
    // below, and 0 would never advance.
    if (words < 3 || bytes > std::uint64_t(m_size - m_offset)) {
        m_done = true;
        return false;
    }
    if (func == EofRecord) {
        m_done = true;
        m_sawEof = true;
        return false;
    }
    out.func = func;
    out.sizeWords = words;
    // A record of 5 words is 10 bytes, which leaves 4 for the parameters.
    out.params = Params(m_data + m_offset + 6, std::size_t(bytes) - 6);
    m_offset += std::size_t(bytes);
    return true;
}

// Heights are stored before widths and y before x. Returns nullopt when the fixed fields are
// incomplete or the function is no blit. The bitmap bytes are not examined, so even with hasBitmap
// set there may be none left after bitmapOffset.
std::optional<Blit> readBlit(const Record& r)
{
    const Params& p = r.params;
    Blit b;
    // The high byte of the function number is the parameter count of the form without a bitmap.
    // For 0x0922 that is 9, plus 3 words of framing, so a BitBlt of exactly 12 words is bare.
    const bool bare = r.sizeWords == std::uint32_t(r.func >> 8) + 3;
    switch (r.func) {
    case PatBlt:
        if (!p.has(6))
            return std::nullopt;
        b.rop = p.u32(0);
        b.destHeight = p.s16(2);
        b.destWidth = p.s16(3);
        b.yDest = p.s16(4);
        b.xDest = p.s16(5);
        return b;
    case BitBlt:
    case DibBitBlt:
        b.dib = r.func == DibBitBlt;
        // Reading ahead of has() does no harm: missing words read as 0, and b is discarded if the
        // check fails.
        b.rop = p.u32(0);
        b.ySrc = p.s16(2);
        b.xSrc = p.s16(3);
        if (bare) {
            if (!p.has(9))
                return std::nullopt;
            // The bare form has an extra word at index 4, so the destination sits one word later
            // than in the form with a bitmap.
            b.destHeight = p.s16(5);
            b.destWidth = p.s16(6);
            b.yDest = p.s16(7);
            b.xDest = p.s16(8);
        } else {
            if (!p.has(8))
                return std::nullopt;
            b.destHeight = p.s16(4);
            b.destWidth = p.s16(5);
            b.yDest = p.s16(6);
            b.xDest = p.s16(7);
            b.hasBitmap = true;
            b.bitmapOffset = 16;
        }
        // This record has no source size of its own; the copy is one to one.
        b.srcWidth = b.destWidth;
        b.srcHeight = b.destHeight;
        return b;
    case StretchBlt:
    case DibStretchBlt:
        b.dib = r.func == DibStretchBlt;
        if (!p.has(bare ? 11 : 10))
            return std::nullopt;
        b.rop = p.u32(0);
        b.srcHeight = p.s16(2);
        b.srcWidth = p.s16(3);
        b.ySrc = p.s16(4);
        b.xSrc = p.s16(5);
        {
            // Here the extra word of the bare form is at index 6.
            const std::size_t d = bare ? 7 : 6;
            b.destHeight = p.s16(d);
            b.destWidth = p.s16(d + 1);
            b.yDest = p.s16(d + 2);
            b.xDest = p.s16(d + 3);
        }
        b.hasBitmap = !bare;
        b.bitmapOffset = 20;
        return b;
    case StretchDib:
        if (!p.has(11))
            return std::nullopt;
        b.rop = p.u32(0);
        b.colorUsage = p.u16(2);
        b.srcHeight = p.s16(3);
        b.srcWidth = p.s16(4);
        b.ySrc = p.s16(5);
        b.xSrc = p.s16(6);
        b.destHeight = p.s16(7);
        b.destWidth = p.s16(8);
        b.yDest = p.s16(9);
        b.xDest = p.s16(10);
        b.hasBitmap = true;
        b.bitmapOffset = 22;
        return b;
    case SetDibToDev:
        if (!p.has(9))
            return std::nullopt;
        b.rop = 0x00CC0020; // a plain copy
        b.colorUsage = p.u16(0);
        b.ySrc = p.s16(3);
        b.xSrc = p.s16(4);
        b.srcHeight = b.destHeight = p.s16(5);
        b.srcWidth = b.destWidth = p.s16(6);
        b.yDest = p.s16(7);
        b.xDest = p.s16(8);
        b.hasBitmap = true;
        b.bitmapOffset = 18;
        return b;
    default:
        return std::nullopt;
    }
}

namespace {

// What a walk over the records finds for a file that carries no size of its own.
class SizeScan {
public:
    void record(const Record& r);

    // Stays 0 until a valid mode is met, and unitsPerInchOfMode() gives 0 for that too.
    int mapMode = 0;
    QPointF windowOrg{0, 0}, windowExt{0, 0};
    QPointF viewportOrg{0, 0}, viewportExt{0, 0};
    bool haveWindowExt = false, haveViewportExt = false;
    // Until this is set the limits below mean nothing; taking their zeros as a point would pull
    // the origin into the box.
    bool haveBounds = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;

private:
    void point(double x, double y)
    {
        if (!haveBounds) {
            minX = maxX = x;
            minY = maxY = y;
            haveBounds = true;
            return;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // first is the index of the bottom word; right, top and left follow it.
    void rectangle(const Params& p, std::size_t first)
    {
        if (!p.has(first + 4))
            return;
        point(p.s16(first + 3), p.s16(first + 2));
        point(p.s16(first + 1), p.s16(first));
    }
    // Stops at the first point that does not fit, so count may exceed what the record holds.
    void points(const Params& p, std::size_t byteOffset, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t o = byteOffset + 4 * i;
            if (o + 4 > p.bytes())
                return;
            point(readS16(p.at(o)), readS16(p.at(o + 2)));
        }
    }
    // A guess at the box a string covers, from its font's height.
    void text(double x, double y, std::size_t chars)
    {
        // A character counts as 0.6 of the height: 10 characters at height 16 make 96 units, and
        // centring moves the left edge back by 48.
        const double h = m_fontHeight;
        const double w = double(chars) * h * 0.6;
        double left = x;
        // Centring sets both bits, so it has to be tested before the single bit for right
        // alignment. The vertical bits below work the same way, with 24 for baseline and 8 for
        // bottom.
        if ((m_textAlign & 6) == 6)
            left -= w / 2;
        else if (m_textAlign & 2)
            left -= w;
        double top = y;
        if ((m_textAlign & 24) == 24)
            top -= h * 0.8;
        else if (m_textAlign & 8)
            top -= h;
        point(left, top);
        point(left + w, top + h);
    }

    SlotNumbers m_slots;
    std::vector<int> m_fontHeights; // per slot, 0 for anything not a font
    double m_fontHeight = 16;
    int m_textAlign = 0;
};

// Later settings replace earlier ones, and records too short for their fields are ignored. Points
// are gathered in raw logical units, with no mapping applied.
void SizeScan::record(const Record& r)
{
    const Params& p = r.params;
    switch (r.func) {
    case SetMapMode:
        if (p.has(1) && p.u16(0) >= 1 && p.u16(0) <= 8)
            mapMode = p.u16(0);
        break;
    case SetWindowOrg:
        if (p.has(2))
            windowOrg = QPointF(p.s16(1), p.s16(0));
        break;
    case OffsetWindowOrg:
        if (p.has(2))
            windowOrg += QPointF(p.s16(1), p.s16(0));
        break;
    case SetWindowExt:
        // A zero extent is ignored, since analyse() uses this one as the picture's size.
        if (p.has(2) && p.s16(0) != 0 && p.s16(1) != 0) {
            windowExt = QPointF(p.s16(1), p.s16(0));
            haveWindowExt = true;
        }
        break;
    case SetViewportOrg:
        if (p.has(2))
            viewportOrg = QPointF(p.s16(1), p.s16(0));
        break;
    case SetViewportExt:
        if (p.has(2) && p.s16(0) != 0 && p.s16(1) != 0) {
            viewportExt = QPointF(p.s16(1), p.s16(0));
            haveViewportExt = true;
        }
        break;
    case SetTextAlign:
        if (p.has(1))
            m_textAlign = p.u16(0);
        break;
    case CreatePenIndirect:
    case CreateBrushIndirect:
    case CreatePalette:
    case CreateRegion:
    case DibCreatePatternBrush:
    case CreatePatternBrush:
    case CreateFontIndirect:
    case CreateBrushLegacy:
    case CreateBitmapIndirect:
    case CreateBitmap: {
        // Objects other than fonts must take a slot too, or later select and delete indices would
        // point at the wrong entry.
        const int slot = m_slots.take();
        if (slot < 0)
            break;
        // Keeps an entry for each slot in use, which is why the delete and select cases can index
        // after asking m_slots alone.
        if (std::size_t(slot) >= m_fontHeights.size())
            m_fontHeights.resize(std::size_t(slot) + 1, 0);
        // Stored heights may be negative. A font of height 0 looks like a non-font, and selecting
        // either leaves m_fontHeight unchanged.
        m_fontHeights[std::size_t(slot)] = r.func == CreateFontIndirect && p.has(1) ? std::abs(int(p.s16(0))) : 0;
        break;
    }
    case DeleteObject:
        if (p.has(1) && m_slots.release(p.u16(0)))
            m_fontHeights[p.u16(0)] = 0;
        break;
    case SelectObject:
        if (p.has(1) && m_slots.inUse(p.u16(0)) && m_fontHeights[p.u16(0)] > 0)
            m_fontHeight = m_fontHeights[p.u16(0)];
        break;
    case MoveTo:
    case LineTo:
        if (p.has(2))
            point(p.s16(1), p.s16(0));
        break;
    case Rectangle:
    case Ellipse:
        rectangle(p, 0);
        break;
    case RoundRect:
        rectangle(p, 2);
        break;
    case Arc:
    case Pie:
    case Chord:
        // Four words for the two end points come before the rectangle.
        rectangle(p, 4);
        break;
    case SetPixel:
        if (p.has(4))
            point(p.s16(3), p.s16(2));
        break;
    case Polygon:
    case Polyline:
        if (p.has(1) && p.s16(0) > 0)
            points(p, 2, std::size_t(p.s16(0)));
        break;
    case PolyPolygon: {
        if (!p.has(1))
            break;
        const std::size_t polys = p.u16(0);
        if (!p.has(1 + polys))
            break;
        std::size_t total = 0;
        for (std::size_t i = 0; i < polys; ++i)
            total += p.u16(1 + i);
        // The points follow the polygon count and one length word per polygon: with 2 polygons
        // they start at byte 6.
        points(p, 2 + 2 * polys, total);
        break;
    }
    case TextOut:
        if (p.has(1)) {
            const std::size_t len = p.u16(0);
            // The string is padded to an even length: 5 characters take 6 bytes, so y is at byte 8
            // and x at byte 10.
            const std::size_t pos = 2 + ((len + 1) & ~std::size_t(1));
            if (pos + 4 <= p.bytes())
                text(readS16(p.at(pos + 2)), readS16(p.at(pos)), len);
        }
        break;
    case ExtTextOut:
        if (p.has(4))
            text(p.s16(1), p.s16(0), p.u16(2));
        break;
    case PatBlt:
    case BitBlt:
    case DibBitBlt:
    case StretchBlt:
    case DibStretchBlt:
    case StretchDib:
    case SetDibToDev:
        if (const auto b = readBlit(r)) {
            point(b->xDest, b->yDest);
            // A negative size puts this corner left of or above the first, which point() handles.
            point(double(b->xDest) + b->destWidth, double(b->yDest) + b->destHeight);
        }
        break;
    default:
        break;
    }
}

// Scales both sides by the same factor, so 32768 x 100 becomes 16384 x 50. The lower clamp keeps a
// very thin picture from rounding to 0.
QSize roundSize(QSizeF natural)
{
    double w = natural.width(), h = natural.height();
    const double longest = std::max(w, h);
    if (longest > maxSide) {
        w = w * maxSide / longest;
        h = h * maxSide / longest;
    }
    return QSize(std::clamp(int(std::lround(w)), 1, maxSide), std::clamp(int(std::lround(h)), 1, maxSide));
}

} // namespace

std::optional<Frame> analyse(const std::uint8_t* data, std::size_t size)
{
    const auto header = readHeader(data, size);
    if (!header)
        return std::nullopt;
    Frame f;
    f.header = *header;
    if (header->placeable && !header->checksumOk)
        qCDebug(lcWmfHeader) << "placeable header checksum does not match";

    const double w = std::abs(int(header->right) - int(header->left));
    const double h = std::abs(int(header->bottom) - int(header->top));
    if (header->placeable && w > 0 && h > 0) {
        f.deviceUnitsPerInch = header->unitsPerInch;
        // The box may be stored flipped; taking the smaller edges here and absolute sizes above
        // accepts it either way.
        f.windowOrg = QPointF(std::min(header->left, header->right), std::min(header->top, header->bottom));
        f.windowExt = QPointF(w, h);
        f.viewportExt = f.windowExt;
        f.device = QRectF(0, 0, w, h);
        // A box 1440 units wide at 1440 per inch comes out 96 pixels wide.
        f.natural = QSizeF(w * 96 / f.deviceUnitsPerInch, h * 96 / f.deviceUnitsPerInch);
        f.size = roundSize(f.natural);
        return f;
    }

    // No usable box: the last window (or viewport) the records set, else what they draw on.
    f.deviceUnitsPerInch = header->placeable ? header->unitsPerInch : 96;
    SizeScan scan;
    RecordReader reader(data, size, header->recordsOffset);
    Record r;
    while (reader.next(r))
        scan.record(r);

    QPointF org(0, 0), ext(defaultSide, defaultSide);
    if (scan.haveWindowExt) {
        org = scan.windowOrg;
        ext = scan.windowExt;
    } else if (scan.haveViewportExt) {
        org = scan.viewportOrg;
        ext = scan.viewportExt;
    } else if (scan.haveBounds && scan.maxX > scan.minX && scan.maxY > scan.minY) {
        org = QPointF(scan.minX, scan.minY);
        ext = QPointF(scan.maxX - scan.minX, scan.maxY - scan.minY);
    } else if (scan.haveBounds) {
        // Bounds flat in one direction, such as a single horizontal line, get at least 1 unit
        // there.
        org = QPointF(scan.minX, scan.minY);
        ext = QPointF(std::max(1.0, scan.maxX - scan.minX), std::max(1.0, scan.maxY - scan.minY));
    }

    f.windowOrg = org;
    f.windowExt = ext;
    const int units = unitsPerInchOfMode(scan.mapMode);
    if (units > 0) {
        // A fixed mode: the logical box becomes device units through that mode's scale.
        const double k = f.deviceUnitsPerInch / units;
        const QPointF a = scan.viewportOrg;
        // Logical y grows upwards in these modes, so the box extends above the viewport origin. In
        // mode 5 at 96 per inch, 2000 x 1000 units become 192 x 96.
        const QPointF b(scan.viewportOrg.x() + ext.x() * k, scan.viewportOrg.y() - ext.y() * k);
        f.device = QRectF(a, b).normalized();
        f.mapMode = scan.mapMode;
        f.viewportOrg = scan.viewportOrg;
        f.windowExt = QPointF(units, units);
        f.viewportExt = QPointF(f.deviceUnitsPerInch, -f.deviceUnitsPerInch);
    } else {
        f.device = QRectF(0, 0, std::abs(ext.x()), std::abs(ext.y()));
        // The window extent keeps its sign and this one does not, so a negative extent gives a
        // negative scale and the axis is mirrored into the device rectangle.
        f.viewportExt = QPointF(std::abs(ext.x()), std::abs(ext.y()));
    }
    // Player's constructor divides by these sides, so neither may be 0.
    if (f.device.width() <= 0 || f.device.height() <= 0)
        f.device = QRectF(0, 0, defaultSide, defaultSide);
    f.natural = QSizeF(f.device.width() * 96 / f.deviceUnitsPerInch, f.device.height() * 96 / f.deviceUnitsPerInch);
    f.size = roundSize(f.natural);
    return f;
}

} // namespace kv::codec::wmf

namespace kv::codec {

// Reads the header alone, so damaged records do not change the answer.
bool looksLikeWmf(const std::uint8_t* data, std::size_t size)
{
    return wmf::readHeader(data, size).has_value();
}

// Walks the records when there is no usable placeable box. Once the header is accepted there is
// always a size, if need be the default one.
std::optional<QSize> probeWmf(const std::uint8_t* data, std::size_t size)
{
    const auto frame = wmf::analyse(data, size);
    if (!frame)
        return std::nullopt;
    return frame->size;
}

} // namespace kv::codec
