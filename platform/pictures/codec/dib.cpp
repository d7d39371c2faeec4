// SPDX-License-Identifier: MIT
// Device-independent bitmaps: every header size seen in real files, all bit depths, RLE and
// bit fields. Nothing is read or allocated before it has been checked against the bytes present.
#include "codec/dib_p.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace kv::codec {
namespace {

using detail::readU16;
using detail::readU32;

enum Compression : std::uint32_t {
    Rgb = 0,
    Rle8 = 1,
    Rle4 = 2,
    Bitfields = 3, // OS/2 2.x: one-dimensional Huffman
    Jpeg = 4,      // OS/2 2.x: RLE24
    Png = 5,
    AlphaBitfields = 6,
};

enum class HeaderKind { Core, Os2, Windows };

enum class Method { Rgb, Rle8, Rle4, Rle24, Bitfields, Embedded };

struct Header {
    HeaderKind kind = HeaderKind::Windows;
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // rows of the picture itself (an icon's mask excluded)
    bool topDown = false;
    int bitCount = 0;
    Method method = Method::Rgb;
    std::uint32_t clrUsed = 0;
    std::array<std::uint32_t, 4> masks{}; // red, green, blue, alpha
    std::size_t tableOffset = 0;          // colour table, after the header and any masks
    int entrySize = 4;
};

// A header we can decode (error None), one whose picture is too big (header still set), or
// none at all.
struct HeaderResult {
    std::optional<Header> header;
    DecodeError error = DecodeError::NotAPicture;
};

bool windowsHeaderSize(std::uint32_t s)
{
    return s == 40 || s == 52 || s == 56 || s == 108 || s == 124;
}

HeaderResult parseHeader(const std::uint8_t* data, std::size_t size, bool iconMask)
{
    HeaderResult result;
    if (!data || size < 12)
        return result;
    Header h;
    h.headerSize = readU32(data);
    const std::uint32_t hs = h.headerSize;
    std::uint32_t compression = Rgb;
    if (hs == 12) {
        h.kind = HeaderKind::Core;
        h.entrySize = 3;
        h.width = readU16(data + 4);
        h.height = readU16(data + 6);
        h.bitCount = readU16(data + 10);
    } else {
        if (hs < 16 || hs > size)
            return result;
        if (windowsHeaderSize(hs))
            h.kind = HeaderKind::Windows;
        else if (hs <= 64)
            h.kind = HeaderKind::Os2;
        else
            return result;
        // An OS/2 2.x header may stop after any field; the missing ones are zero.
        auto field = [&](std::size_t off) -> std::uint32_t { return off + 4 <= hs ? readU32(data + off) : 0; };
        h.width = std::int32_t(readU32(data + 4));
        h.height = std::int32_t(readU32(data + 8));
        h.bitCount = readU16(data + 14);
        compression = field(16);
        h.clrUsed = field(32);
    }
    if (h.height < 0) {
        if (h.kind == HeaderKind::Core)
            return result;
        h.height = -h.height;
        h.topDown = true;
    }
    if (iconMask)
        h.height /= 2;
    if (h.width <= 0 || h.height <= 0)
        return result;

    h.tableOffset = hs;
    const int bits = h.bitCount;
    switch (compression) {
    case Rgb:
        if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return result;
        h.method = Method::Rgb;
        break;
    case Rle8:
        if (bits != 8 || iconMask)
            return result;
        h.method = Method::Rle8;
        break;
    case Rle4:
        if (bits != 4 || iconMask)
            return result;
        h.method = Method::Rle4;
        break;
    case Bitfields:
    case AlphaBitfields:
        if (h.kind != HeaderKind::Windows || (bits != 16 && bits != 24 && bits != 32))
            return result; // OS/2's Huffman coding is not supported
        h.method = Method::Bitfields;
        break;
    case Jpeg:
        if (h.kind == HeaderKind::Os2 && bits == 24 && !iconMask) {
            h.method = Method::Rle24;
            break;
        }
        [[fallthrough]];
    case Png:
        if (h.kind != HeaderKind::Windows || iconMask)
            return result;
        h.method = Method::Embedded;
        break;
    default:
        return result;
    }

    if (h.method == Method::Bitfields) {
        const bool withAlpha = compression == AlphaBitfields;
        if (hs >= 52) {
            for (int i = 0; i < 3; ++i)
                h.masks[std::size_t(i)] = readU32(data + 40 + 4 * i);
            if (hs >= 56) {
                h.masks[3] = readU32(data + 52);
            } else if (withAlpha) {
                if (std::uint64_t(hs) + 4 > size)
                    return result;
                h.masks[3] = readU32(data + hs);
                h.tableOffset = hs + 4;
            }
        } else {
            const std::size_t count = withAlpha ? 4 : 3;
            if (std::uint64_t(hs) + 4 * count > size)
                return result;
            for (std::size_t i = 0; i < count; ++i)
                h.masks[i] = readU32(data + hs + 4 * i);
            h.tableOffset = hs + 4 * count;
        }
    } else if (bits == 16) {
        h.masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (bits == 24 || bits == 32) {
        h.masks = {0xFF0000, 0x00FF00, 0x0000FF, 0};
        // Plain 32-bit pixels keep their fourth byte unused unless a v4/v5 header names an
        // alpha mask; an icon's may hold alpha, decided once the pixels are seen.
        if (bits == 32 && h.kind == HeaderKind::Windows && hs >= 108 && readU32(data + 52) != 0)
            h.masks[3] = readU32(data + 52);
        if (bits == 32 && iconMask)
            h.masks[3] = 0xFF000000;
    }

    if (h.method != Method::Embedded) {
        // Both are below 2^31 here, so the product cannot overflow before the division.
        if (h.width > maxDecodedBytes / 4 / h.height) {
            // The size is still worth reporting to a probe.
            result.header = h;
            result.error = DecodeError::TooLarge;
            return result;
        }
    }
    result.header = h;
    result.error = DecodeError::None;
    return result;
}

// A bit-field channel scaled to 8 bits, whatever the mask's width.
class Channel {
public:
    explicit Channel(std::uint32_t mask)
        : m_mask(mask)
        , m_shift(mask ? std::countr_zero(mask) : 0)
        , m_max(mask ? mask >> m_shift : 0)
    {
        if (m_max > 0 && m_max <= 0xFFFF) {
            m_table.resize(std::size_t(m_max) + 1);
            for (std::uint32_t v = 0; v <= m_max; ++v)
                m_table[v] = scale(v);
        }
    }
    bool present() const { return m_mask != 0; }
    std::uint8_t operator()(std::uint32_t pixel) const
    {
        if (!m_mask)
            return 0;
        const std::uint32_t v = (pixel & m_mask) >> m_shift;
        return m_table.empty() ? scale(v) : m_table[v];
    }

private:
    std::uint8_t scale(std::uint32_t v) const
    {
        return std::uint8_t((std::uint64_t(v) * 255 + m_max / 2) / m_max);
    }
    std::uint32_t m_mask;
    int m_shift;
    std::uint32_t m_max;
    std::vector<std::uint8_t> m_table;
};

constexpr QRgb transparent = 0;
constexpr QRgb opaqueBlack = 0xFF000000;

class Canvas {
public:
    Canvas(QImage& image, bool topDown)
        : m_image(image)
        , m_width(image.width())
        , m_height(image.height())
        , m_topDown(topDown)
    {
    }
    // Row in file order: bottom-up unless the header said otherwise.
    QRgb* row(std::int64_t fileRow) const
    {
        const int y = m_topDown ? int(fileRow) : m_height - 1 - int(fileRow);
        return reinterpret_cast<QRgb*>(m_image.scanLine(y));
    }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    QImage& m_image;
    int m_width;
    int m_height;
    bool m_topDown;
};

// Plain blue, green, red triplets: the common BMP, converted at memory speed.
void bgrRow(const std::uint8_t* src, QRgb* out, int count)
{
    int x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four pixels from three words.
        for (; x + 4 <= count; x += 4, src += 12) {
            std::uint32_t a;
            std::uint32_t b;
            std::uint32_t c;
            std::memcpy(&a, src, 4);
            std::memcpy(&b, src + 4, 4);
            std::memcpy(&c, src + 8, 4);
            out[x] = opaqueBlack | (a & 0xFFFFFF);
            out[x + 1] = opaqueBlack | (a >> 24) | ((b & 0xFFFF) << 8);
            out[x + 2] = opaqueBlack | (b >> 16) | ((c & 0xFF) << 16);
            out[x + 3] = opaqueBlack | (c >> 8);
        }
    }
    for (; x < count; ++x, src += 3)
        out[x] = qRgb(src[2], src[1], src[0]);
}

// The bytes read are let go in steps of this many.
constexpr std::uint64_t doneStep = std::uint64_t(4) << 20;

void decodeUncompressed(const Header& h, const std::uint8_t* bits, std::size_t available,
                        const std::vector<QRgb>& palette, Canvas& canvas, const BytesDone& done)
{
    const int bpp = h.bitCount;
    const std::uint64_t stride = ((std::uint64_t(h.width) * std::uint64_t(bpp) + 31) / 32) * 4;
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
    const bool plainBgr = bpp == 24 && h.masks == std::array<std::uint32_t, 4>{0xFF0000, 0x00FF00, 0x0000FF, 0};
    auto colour = [&](std::uint32_t index) { return index < palette.size() ? palette[index] : opaqueBlack; };
    std::uint64_t told = 0;
    for (std::int64_t r = 0; r < h.height; ++r) {
        const std::uint64_t start = std::uint64_t(r) * stride;
        if (start >= available)
            break;
        if (done && start - told >= doneStep) {
            done(bits + start);
            told = start;
        }
        const std::uint8_t* src = bits + start;
        const std::uint64_t rowBytes = std::min<std::uint64_t>(stride, available - start);
        // Only the pixels whose bytes are all present; a cut row keeps the rest transparent.
        const int count = int(std::min<std::uint64_t>(std::uint64_t(canvas.width()), rowBytes * 8 / std::uint64_t(bpp)));
        QRgb* out = canvas.row(r);
        if (plainBgr) {
            bgrRow(src, out, count);
            continue;
        }
        switch (bpp) {
        case 1:
        case 2:
        case 4: {
            const int perByte = 8 / bpp;
            const std::uint32_t valueMask = (1u << bpp) - 1;
            for (int x = 0; x < count; ++x) {
                const int shift = 8 - bpp * (x % perByte + 1);
                out[x] = colour((src[x / perByte] >> shift) & valueMask);
            }
            break;
        }
        case 8:
            for (int x = 0; x < count; ++x)
                out[x] = colour(src[x]);
            break;
        default: {
            const int bytes = bpp / 8;
            for (int x = 0; x < count; ++x) {
                const std::uint8_t* p = src + std::size_t(x) * std::size_t(bytes);
                std::uint32_t v = p[0] | (std::uint32_t(p[1]) << 8);
                if (bytes >= 3)
                    v |= std::uint32_t(p[2]) << 16;
                if (bytes == 4)
                    v |= std::uint32_t(p[3]) << 24;
                const std::uint8_t a = alpha.present() ? alpha(v) : 0xFF;
                out[x] = qRgba(red(v), green(v), blue(v), a);
            }
            break;
        }
        }
    }
}

// Run-length coded bits. Pixels a delta skips, or that the data never reaches, stay
// transparent; runs past the row's end are cut there. Every step eats input, so it ends.
void decodeRle(const Header& h, const std::uint8_t* bits, std::size_t available,
               const std::vector<QRgb>& palette, Canvas& canvas)
{
    const std::int64_t width = canvas.width();
    const std::int64_t height = canvas.height();
    auto colour = [&](std::uint32_t index) { return index < palette.size() ? palette[index] : opaqueBlack; };
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::size_t pos = 0;
    auto put = [&](QRgb c) {
        if (x < width && y < height)
            canvas.row(y)[x] = c;
        ++x;
    };
    const int pixelBytes = h.method == Method::Rle24 ? 3 : 1;
    while (y < height && pos + 2 <= available) {
        const std::uint32_t count = bits[pos];
        const std::uint32_t value = bits[pos + 1];
        pos += 2;
        if (count > 0) {
            // An encoded run: one colour (two alternating ones for RLE4).
            QRgb c0;
            QRgb c1;
            if (h.method == Method::Rle24) {
                // value is the blue byte; green and red follow.
                if (pos + 2 > available)
                    break;
                c0 = c1 = qRgb(bits[pos + 1], bits[pos], std::uint8_t(value));
                pos += 2;
            } else if (h.method == Method::Rle4) {
                c0 = colour(value >> 4);
                c1 = colour(value & 0x0F);
            } else {
                c0 = c1 = colour(value);
            }
            const std::uint32_t n = std::uint32_t(std::clamp<std::int64_t>(width - x, 0, count));
            for (std::uint32_t i = 0; i < n; ++i)
                put(i % 2 ? c1 : c0);
            x += count - n;
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of bitmap
            return;
        case 2: // delta
            if (pos + 2 > available)
                return;
            x += bits[pos];
            y += bits[pos + 1];
            pos += 2;
            break;
        default: { // a literal run of `value` pixels, padded to a 16-bit boundary
            const std::size_t n = value;
            std::size_t bytes = 0;
            if (h.method == Method::Rle4)
                bytes = (n + 1) / 2;
            else
                bytes = n * std::size_t(pixelBytes);
            const std::size_t padded = (bytes + 1) & ~std::size_t(1);
            const std::size_t present = std::min(bytes, available - pos);
            for (std::size_t i = 0; i < n; ++i) {
                if (h.method == Method::Rle4) {
                    if (i / 2 >= present)
                        break;
                    const std::uint8_t b = bits[pos + i / 2];
                    put(colour(i % 2 ? (b & 0x0F) : (b >> 4)));
                } else if (h.method == Method::Rle24) {
                    if (i * 3 + 3 > present)
                        break;
                    const std::uint8_t* p = bits + pos + i * 3;
                    put(qRgb(p[2], p[1], p[0]));
                } else {
                    if (i >= present)
                        break;
                    put(colour(bits[pos + i]));
                }
            }
            if (padded > available - pos)
                return;
            pos += padded;
            break;
        }
        }
    }
}

Decoded decodeEmbedded(const std::uint8_t* bits, std::size_t available)
{
    Decoded result;
    // The stream carries its own size; it has to fit like any other picture.
    QImage image = QImage::fromData(QByteArray::fromRawData(reinterpret_cast<const char*>(bits), qsizetype(available)));
    if (image.isNull()) {
        result.error = DecodeError::NotAPicture;
        return result;
    }
    if (std::int64_t(image.width()) * image.height() * 4 > maxDecodedBytes) {
        result.error = DecodeError::TooLarge;
        return result;
    }
    result.image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return result;
}

namespace {
// True when some pixel's alpha satisfies the test.
template <class Test>
bool anyPixelAlpha(const QImage& image, Test test)
{
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (test(qAlpha(line[x])))
                return true;
        }
    }
    return false;
}
} // namespace

bool hasTransparency(const QImage& image)
{
    return anyPixelAlpha(image, [](int alpha) { return alpha != 0xFF; });
}

bool anyAlpha(const QImage& image)
{
    return anyPixelAlpha(image, [](int alpha) { return alpha != 0; });
}

void makeOpaque(QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] |= 0xFF000000;
    }
}

// An icon's 1-bit AND mask, under the colour image: a set bit is see-through.
void applyAndMask(QImage& image, bool topDown, const std::uint8_t* mask, std::size_t available)
{
    const std::uint64_t stride = ((std::uint64_t(image.width()) + 31) / 32) * 4;
    Canvas canvas(image, topDown);
    for (std::int64_t r = 0; r < image.height(); ++r) {
        const std::uint64_t start = std::uint64_t(r) * stride;
        if (start >= available)
            break;
        const std::uint64_t rowBytes = std::min<std::uint64_t>(stride, available - start);
        const int count = int(std::min<std::uint64_t>(std::uint64_t(image.width()), rowBytes * 8));
        QRgb* out = canvas.row(r);
        for (int x = 0; x < count; ++x) {
            if ((mask[start + std::size_t(x) / 8] >> (7 - x % 8)) & 1)
                out[x] = transparent;
        }
    }
}

// A few header bytes can declare a picture of gigabytes. Its size must stay within a multiple
// of what the bytes present can give: uncompressed rows need their bytes (a file cut short still
// shows as far as it goes), and as RLE's deltas and end codes leave pixels out, it gets a far
// wider bound against its size. Small pictures always pass.
constexpr std::uint64_t alwaysAllowedPixels = std::uint64_t(1) << 20;
constexpr std::uint64_t cutShortSlack = 64;
constexpr std::uint64_t rlePixelsPerByte = 4096; // a run gives at most 127.5

bool withinBound(const Header& h, std::size_t available)
{
    const std::uint64_t pixels = std::uint64_t(h.width) * std::uint64_t(h.height);
    const bool rle = h.method == Method::Rle8 || h.method == Method::Rle4 || h.method == Method::Rle24;
    const std::uint64_t reachable = rle ? std::uint64_t(available) * rlePixelsPerByte
                                        : std::uint64_t(available) * 8 / std::uint64_t(h.bitCount) * cutShortSlack;
    return pixels <= std::max(alwaysAllowedPixels, reachable);
}

} // namespace

namespace detail {

int dibBitCount(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < 16)
        return 0;
    const std::uint32_t hs = readU32(data);
    return hs == 12 ? readU16(data + 10) : readU16(data + 14);
}

std::optional<QSize> probeDib(const std::uint8_t* data, std::size_t size, bool iconMask)
{
    const HeaderResult parsed = parseHeader(data, size, iconMask);
    if (!parsed.header)
        return std::nullopt;
    const Header& h = *parsed.header;
    return QSize(int(h.width), int(h.height));
}

Decoded decodeDib(const std::uint8_t* data, std::size_t size, const DibOptions& options)
{
    Decoded result;
    const HeaderResult parsed = parseHeader(data, size, options.iconMask);
    if (parsed.error != DecodeError::None) {
        result.error = parsed.error;
        return result;
    }
    const Header& h = *parsed.header;

    // Colour table: as many entries as declared, but never more than what is present before the
    // bits, and only the first 2^bits of them can be used.
    std::uint64_t declared = h.clrUsed;
    const bool countGiven = declared != 0 && h.kind != HeaderKind::Core;
    if (h.bitCount >= 1 && h.bitCount <= 8 && !countGiven)
        declared = std::uint64_t(1) << h.bitCount;
    const std::uint64_t tableEnd = h.tableOffset + declared * std::uint64_t(h.entrySize);
    const std::uint64_t stride = ((std::uint64_t(h.width) * std::uint64_t(h.bitCount) + 31) / 32) * 4;
    const bool uncompressed = h.method == Method::Rgb || h.method == Method::Bitfields;
    std::optional<std::uint64_t> offset = options.bitsOffset;
    if (offset && *offset >= size) {
        // The file holds none of the pixels it points at.
        result.error = DecodeError::NotAPicture;
        return result;
    }
    if (offset && *offset < tableEnd) {
        // An offset into the headers is wrong. One into the colour table is wrong too when the
        // whole table fits and its length is given, or the pixels still fit after it; otherwise
        // the table is short (OS/2 writers) and ends where the offset says.
        const bool tableWhole = tableEnd < size
            && (countGiven || (uncompressed && tableEnd + stride * std::uint64_t(h.height) <= size));
        if (*offset < h.tableOffset || tableWhole)
            offset.reset();
    }
    const std::uint64_t tableLimit = offset ? *offset : size;
    const std::uint64_t room = (tableLimit - h.tableOffset) / std::uint64_t(h.entrySize);
    const std::uint64_t present = std::min(declared, room);
    std::vector<QRgb> palette;
    if (h.bitCount >= 1 && h.bitCount <= 8) {
        const std::uint64_t used = std::min<std::uint64_t>(present, std::uint64_t(1) << h.bitCount);
        palette.reserve(used);
        for (std::uint64_t i = 0; i < used; ++i) {
            const std::uint8_t* e = data + h.tableOffset + i * std::uint64_t(h.entrySize);
            palette.push_back(qRgb(e[2], e[1], e[0]));
        }
    }
    const std::uint64_t bitsStart = offset ? *offset : h.tableOffset + present * std::uint64_t(h.entrySize);
    if (bitsStart >= size) {
        result.error = DecodeError::NotAPicture;
        return result;
    }
    const std::uint8_t* bits = data + bitsStart;
    const std::size_t available = size - std::size_t(bitsStart);

    if (h.method == Method::Embedded)
        return decodeEmbedded(bits, available);

    if (!withinBound(h, available)) {
        result.error = DecodeError::NotAPicture;
        return result;
    }

    // Whole rows of colours without alpha make an opaque picture: no pixel needs looking at again.
    const std::uint64_t lastRowBytes = (std::uint64_t(h.width) * std::uint64_t(h.bitCount) + 7) / 8;
    const bool opaque = uncompressed && h.masks[3] == 0 && !options.iconMask
        && available >= stride * std::uint64_t(h.height - 1) + lastRowBytes;
    // Zeroed: what the bits do not reach stays transparent.
    QImage image = allocateImage(QSize(int(h.width), int(h.height)), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (image.isNull()) {
        result.error = DecodeError::TooLarge;
        return result;
    }
    Canvas canvas(image, h.topDown);
    switch (h.method) {
    case Method::Rle8:
    case Method::Rle4:
    case Method::Rle24:
        decodeRle(h, bits, available, palette, canvas);
        break;
    default:
        decodeUncompressed(h, bits, available, palette, canvas, options.iconMask ? BytesDone() : options.done);
        break;
    }
    if (opaque) {
        result.image = std::move(image);
        return result;
    }

    // Alpha that is zero all over is a writer's leftover, not a picture made of holes: the
    // picture is opaque, and an icon's AND mask decides instead.
    bool alphaUsed = false;
    if (h.masks[3] != 0 && (h.method == Method::Rgb || h.method == Method::Bitfields)) {
        alphaUsed = anyAlpha(image);
        if (!alphaUsed)
            makeOpaque(image);
    }
    if (options.iconMask && !alphaUsed) {
        const std::uint64_t xorStride = ((std::uint64_t(h.width) * std::uint64_t(h.bitCount) + 31) / 32) * 4;
        const std::uint64_t maskStart = xorStride * std::uint64_t(h.height);
        if (maskStart < available)
            applyAndMask(image, h.topDown, bits + maskStart, available - std::size_t(maskStart));
    }

    if (!hasTransparency(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    result.image = std::move(image);
    return result;
}

} // namespace detail

Decoded decodeDib(const std::uint8_t* data, std::size_t size, std::optional<std::size_t> bitsOffset)
{
    return detail::decodeDib(data, size, detail::DibOptions{bitsOffset, false});
}

std::optional<QSize> probeDib(const std::uint8_t* data, std::size_t size)
{
    return detail::probeDib(data, size, false);
}

} // namespace kv::codec
