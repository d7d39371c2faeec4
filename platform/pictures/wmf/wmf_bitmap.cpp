// SPDX-License-Identifier: MIT
#include "wmf/wmf_bitmap.h"

#include "codec/codec.h"
#include "wmf/wmf_format.h"

#include <array>

namespace kv::codec::wmf {

namespace {

std::int32_t readS32(const std::uint8_t* p)
{
    return std::int32_t(readU32(p));
}

// The sixteen colours of a 4-bit device bitmap, which carries no palette of its own.
constexpr std::array<QRgb, 16> vgaColours = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

} // namespace

// Every failure returns with the image unset, but bottomUp may already be filled in by then, so
// success has to be judged by the image alone.
MetafileDib decodeMetafileDib(const std::uint8_t* data, std::size_t size, int colorUsage, const std::vector<QRgb>& palette)
{
    MetafileDib out;
    if (!data || size < 16)
        return out;
    const std::uint32_t headerBytes = readU32(data);
    int bpp = 0, planes = 0;
    std::uint32_t coloursUsed = 0, compression = 0;
    if (headerBytes == 12) {
        // The 12-byte header has 16-bit width and height, which puts planes and depth at 8 and 10.
        // It has no compression or colour count field, so both stay 0.
        planes = readU16(data + 8);
        bpp = readU16(data + 10);
    } else if (headerBytes >= 16 && headerBytes <= size) {
        // The height is signed: a negative value marks rows stored top to bottom.
        out.bottomUp = readS32(data + 8) > 0;
        planes = readU16(data + 12);
        bpp = readU16(data + 14);
        // Optional fields are read only when the stated header length covers them; that length was
        // already checked against size, so these reads stay inside the record.
        if (headerBytes >= 20)
            compression = readU32(data + 16);
        if (headerBytes >= 36)
            coloursUsed = readU32(data + 32);
    } else {
        return out;
    }
    if (planes != 1)
        return out;
    // The header's own claim decides before anything is allocated.
    const auto declared = probeDib(data, size);
    if (!declared || declared->isEmpty() || std::int64_t(declared->width()) * declared->height() > maxBitmapPixels)
        return out;
    // Uncompressed rows must be in the record (less one, for writers that trim the last).
    if (compression == 0 || compression == 3 || compression == 6) {
        // Rows are padded to 32 bits: 10 pixels at 24 bpp give (240 + 31) / 32 * 4 = 32 bytes, so
        // a height of 3 needs at least 64 bytes after the header. 64-bit arithmetic keeps large
        // widths from overflowing.
        const std::int64_t stride = ((std::int64_t(declared->width()) * bpp + 31) / 32) * 4;
        if (stride * (declared->height() - 1) > std::int64_t(size - headerBytes))
            return out;
    }

    // The 40-byte minimum ensures that the colour count at offset 32, patched below, lies within
    // the header. The depth limit keeps the table to 256 entries.
    if (colorUsage == 1 && headerBytes >= 40 && bpp >= 1 && bpp <= 8) {
        // The colour table holds 16-bit indices into the selected palette: build real colours.
        const std::uint32_t most = 1u << bpp;
        // Zero means a full table, and larger counts are clamped: at 4 bpp, both 0 and 300 become
        // 16, while 5 stays 5.
        const std::uint32_t n = coloursUsed == 0 || coloursUsed > most ? most : coloursUsed;
        const std::size_t indexBytes = std::size_t(n) * 2;
        if (std::size_t(headerBytes) + indexBytes > size)
            return out;
        std::vector<std::uint8_t> copy;
        copy.reserve(size - indexBytes + std::size_t(n) * 4);
        copy.insert(copy.end(), data, data + headerBytes);
        // The copied header must state the number of entries actually written. The count is
        // little-endian, so 256 becomes bytes 0 and 1.
        copy[32] = std::uint8_t(n);
        copy[33] = std::uint8_t(n >> 8);
        copy[34] = 0;
        copy[35] = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint16_t index = readU16(data + headerBytes + 2 * i);
            // An index past the end of the palette, or any index into an empty one, becomes opaque
            // black.
            const QRgb c = index < palette.size() ? palette[index] : 0xFF000000;
            copy.push_back(std::uint8_t(qBlue(c)));
            copy.push_back(std::uint8_t(qGreen(c)));
            copy.push_back(std::uint8_t(qRed(c)));
            copy.push_back(0);
        }
        // Entries grow from two bytes to four, so the pixels move. With a 40-byte header and 16
        // colours they start at 104 instead of 72, and the decoder is given that offset.
        const std::size_t bitsAt = copy.size();
        copy.insert(copy.end(), data + headerBytes + indexBytes, data + size);
        Decoded d = decodeDib(copy.data(), copy.size(), bitsAt);
        if (d)
            out.image = std::move(d.image);
        return out;
    }
    Decoded d = decodeDib(data, size);
    if (d)
        out.image = std::move(d.image);
    return out;
}

QImage decodeBitmap16(const std::uint8_t* data, std::size_t size, std::size_t bitsOffset, QRgb zeroColour, QRgb oneColour)
{
    if (!data || size < 10 || bitsOffset > size)
        return {};
    const int width = readS16(data + 2);
    const int height = readS16(data + 4);
    int stride = readS16(data + 6);
    const int planes = data[8];
    const int bpp = data[9];
    if (width <= 0 || height <= 0 || stride <= 0 || planes != 1)
        return {};
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return {};
    // A row must hold all its pixels, or the loop below would read past it: 10 pixels at 1 bpp
    // need 2 bytes.
    if ((std::int64_t(width) * bpp + 7) / 8 > stride)
        return {};
    const std::int64_t available = std::int64_t(size - bitsOffset);
    if (std::int64_t(stride) * height > available) {
        // Some writers state a 4-byte row pitch but store rows on 2-byte bounds, as the
        // layout asks; take those when only they fit.
        const int wordRows = int(((std::int64_t(width) * bpp + 15) / 16) * 2);
        // The fallback must be narrower than the stated pitch and fit the data. For 10 pixels at 1
        // bpp it turns a pitch of 4 into 2, so five rows need 10 bytes, not 20.
        if (wordRows >= stride || std::int64_t(wordRows) * height > available)
            return {};
        stride = wordRows;
    }
    if (std::int64_t(width) * height > maxBitmapPixels)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const std::uint8_t* bits = data + bitsOffset;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bits + std::size_t(y) * std::size_t(stride);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            switch (bpp) {
            case 1:
                // The leftmost pixel is the top bit: x = 10 reads bit 5 of the second byte.
                line[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? oneColour : zeroColour;
                break;
            case 4:
                // Even pixels take the high nibble, odd ones the low.
                line[x] = vgaColours[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F];
                break;
            case 8:
                // With no palette to consult, the byte serves as a grey level.
                line[x] = qRgb(row[x], row[x], row[x]);
                break;
            case 16: {
                const std::uint16_t v = readU16(row + 2 * x);
                // Each five-bit channel is scaled to 0..255, so 31 gives 255 and 16 gives 131; the
                // top bit is ignored.
                line[x] = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
                break;
            }
            case 24:
                line[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                break;
            default:
                // Bytes are stored blue, green, red; the fourth is ignored and the pixel is
                // opaque.
                line[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
                break;
            }
        }
    }
    return image;
}

} // namespace kv::codec::wmf
