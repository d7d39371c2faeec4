// SPDX-License-Identifier: MIT
// The metafile's byte layout: header, record framing and function numbers. Nothing here
// trusts a count or size from the file before it has been checked against the bytes present.
#pragma once
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace kv::codec::wmf {

enum Func : std::uint16_t {
    EofRecord = 0x0000,
    SaveDc = 0x001E,
    RealizePalette = 0x0035,
    SetPalEntries = 0x0037,
    CreatePalette = 0x00F7,
    SetBkMode = 0x0102,
    SetMapMode = 0x0103,
    SetRop2 = 0x0104,
    SetRelAbs = 0x0105,
    SetPolyFillMode = 0x0106,
    SetStretchBltMode = 0x0107,
    SetTextCharExtra = 0x0108,
    RestoreDc = 0x0127,
    InvertRegion = 0x012A,
    PaintRegion = 0x012B,
    SelectClipRegion = 0x012C,
    SelectObject = 0x012D,
    SetTextAlign = 0x012E,
    ResizePalette = 0x0139,
    DibCreatePatternBrush = 0x0142,
    SetLayout = 0x0149,
    DeleteObject = 0x01F0,
    CreatePatternBrush = 0x01F9,
    SetBkColor = 0x0201,
    SetTextColor = 0x0209,
    SetTextJustification = 0x020A,
    SetWindowOrg = 0x020B,
    SetWindowExt = 0x020C,
    SetViewportOrg = 0x020D,
    SetViewportExt = 0x020E,
    OffsetWindowOrg = 0x020F,
    OffsetViewportOrg = 0x0211,
    LineTo = 0x0213,
    MoveTo = 0x0214,
    OffsetClipRgn = 0x0220,
    FillRegion = 0x0228,
    SetMapperFlags = 0x0231,
    SelectPalette = 0x0234,
    CreatePenIndirect = 0x02FA,
    CreateFontIndirect = 0x02FB,
    CreateBrushIndirect = 0x02FC,
    Polygon = 0x0324,
    Polyline = 0x0325,
    ScaleWindowExt = 0x0410,
    ScaleViewportExt = 0x0412,
    ExcludeClipRect = 0x0415,
    IntersectClipRect = 0x0416,
    Ellipse = 0x0418,
    FloodFill = 0x0419,
    FrameRegion = 0x0429,
    AnimatePalette = 0x0436,
    Rectangle = 0x041B,
    SetPixel = 0x041F,
    TextOut = 0x0521,
    PolyPolygon = 0x0538,
    ExtFloodFill = 0x0548,
    RoundRect = 0x061C,
    PatBlt = 0x061D,
    Escape = 0x0626,
    CreateRegion = 0x06FF,
    Arc = 0x0817,
    Pie = 0x081A,
    Chord = 0x0830,
    BitBlt = 0x0922,
    DibBitBlt = 0x0940,
    ExtTextOut = 0x0A32,
    StretchBlt = 0x0B23,
    DibStretchBlt = 0x0B41,
    SetDibToDev = 0x0D33,
    StretchDib = 0x0F43,
    // Create records outside the published set that still take a slot when met.
    CreateBrushLegacy = 0x00F8,
    CreateBitmapIndirect = 0x02FD,
    CreateBitmap = 0x06FE,
};

inline constexpr std::uint32_t placeableKey = 0x9AC6CDD7u;
inline constexpr std::size_t placeableSize = 22;
inline constexpr std::size_t headerSize = 18;

inline std::uint16_t readU16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}
inline std::int16_t readS16(const std::uint8_t* p)
{
    return std::int16_t(readU16(p));
}
inline std::uint32_t readU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

struct Header {
    bool placeable = false;
    // Placeable bounding box as stored (left, top, right, bottom) and its units per inch.
    std::int16_t left = 0, top = 0, right = 0, bottom = 0;
    int unitsPerInch = 96; // 1440 when the file says 0
    bool checksumOk = true;
    std::uint16_t objectCount = 0;
    std::size_t recordsOffset = 0;
};

std::optional<Header> readHeader(const std::uint8_t* data, std::size_t size);

// One record's parameters. Word reads past the record yield 0; handlers check has() first.
class Params {
public:
    Params(const std::uint8_t* p, std::size_t bytes) : m_p(p), m_bytes(bytes) {}
    std::size_t words() const { return m_bytes / 2; }
    std::size_t bytes() const { return m_bytes; }
    bool has(std::size_t words) const { return words <= m_bytes / 2; }
    std::uint16_t u16(std::size_t word) const { return word < words() ? readU16(m_p + 2 * word) : 0; }
    std::int16_t s16(std::size_t word) const { return std::int16_t(u16(word)); }
    std::uint32_t u32(std::size_t word) const { return std::uint32_t(u16(word)) | (std::uint32_t(u16(word + 1)) << 16); }
    const std::uint8_t* at(std::size_t byteOffset) const { return m_p + byteOffset; }

private:
    const std::uint8_t* m_p;
    std::size_t m_bytes;
};

struct Record {
    std::uint16_t func = 0;
    std::uint32_t sizeWords = 0;
    Params params{nullptr, 0};
};

// Walks the records. Stops at EOF, at a size below 3, at a record that claims more than
// remains, and at the end of the buffer.
class RecordReader {
public:
    RecordReader(const std::uint8_t* data, std::size_t size, std::size_t offset)
        : m_data(data), m_size(size), m_offset(offset)
    {
    }
    bool next(Record& out);
    bool sawEof() const { return m_sawEof; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_offset;
    bool m_done = false;
    bool m_sawEof = false;
};

// The object table's numbering: every create takes the lowest free index, deletes free it.
// Indices are handed out lazily up to a hard cap, whatever the header declares.
class SlotNumbers {
public:
    static constexpr int maxSlots = 65536;
    // The index for a new object, or -1 when all maxSlots are taken.
    int take()
    {
        if (!m_free.empty()) {
            const int i = *m_free.begin();
            m_free.erase(m_free.begin());
            return i;
        }
        if (m_high >= maxSlots)
            return -1;
        return m_high++;
    }
    // Frees a slot; false when it was not in use.
    bool release(int index)
    {
        if (index < 0 || index >= m_high || m_free.count(index))
            return false;
        if (index == m_high - 1) {
            --m_high;
            while (m_high > 0 && m_free.count(m_high - 1)) {
                m_free.erase(m_high - 1);
                --m_high;
            }
        } else {
            m_free.insert(index);
        }
        return true;
    }
    bool inUse(int index) const { return index >= 0 && index < m_high && !m_free.count(index); }
    int high() const { return m_high; }

private:
    int m_high = 0;
    std::set<int> m_free;
};

// How the picture sits on its own device: which logical rectangle playback starts with, which
// device rectangle fills the target, and its size at 96 pixels per inch.
struct Frame {
    Header header;
    int mapMode = 8;                 // anisotropic
    QPointF windowOrg{0, 0};
    QPointF windowExt{1024, 1024};   // signed, never zero
    QPointF viewportOrg{0, 0};
    QPointF viewportExt{1024, 1024};
    QRectF device{0, 0, 1024, 1024}; // device units shown in the target
    double deviceUnitsPerInch = 96;  // the placeable unit or 96
    QSizeF natural{1024, 1024};      // pixels at 96 per inch, before rounding
    QSize size{1024, 1024};          // rounded and clamped
};

// The geometry of a blit record, with or without its bitmap. Rectangles are logical
// (destination) and bitmap pixels (source); sizes keep their signs.
struct Blit {
    std::uint32_t rop = 0;
    int colorUsage = 0;            // 1 = palette indices (StretchDIB, SetDIBToDev)
    int xSrc = 0, ySrc = 0, srcWidth = 0, srcHeight = 0;
    int xDest = 0, yDest = 0, destWidth = 0, destHeight = 0;
    bool hasBitmap = false;
    bool dib = true;               // false: the old device-dependent Bitmap16
    std::size_t bitmapOffset = 0;  // byte offset of the bitmap within the parameters
};
std::optional<Blit> readBlit(const Record& r);

std::optional<Frame> analyse(const std::uint8_t* data, std::size_t size);

// Units per inch of the fixed mapping modes, 0 for the others.
int unitsPerInchOfMode(int mapMode);

} // namespace kv::codec::wmf
