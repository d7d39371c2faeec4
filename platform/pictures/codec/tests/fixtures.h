// SPDX-License-Identifier: MIT
// Small DIB, BMP and icon files made in code, and the image comparison the tests share.
#pragma once
#include "codec/codec.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::codec::test {

using Bytes = std::vector<std::uint8_t>;

// Colours the fixtures paint with.
constexpr QRgb R = 0xFFFF0000;
constexpr QRgb G = 0xFF00FF00;
constexpr QRgb B = 0xFF0000FF;
constexpr QRgb W = 0xFFFFFFFF;
constexpr QRgb T = 0x00000000; // transparent, or never written

inline void put16(Bytes& b, std::uint32_t v)
{
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}

inline void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

inline void set32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// A packed DIB. Header sizes 12 (core), 16..64 (OS/2 2.x), 40, 52, 56, 108, 124.
struct DibFixture {
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1; // negative: top-down
    int bitCount = 8;
    std::uint32_t compression = 0;
    std::uint32_t clrUsed = 0;
    std::vector<QRgb> palette; // written as given (RGBTRIPLE for core headers)
    std::vector<std::uint32_t> masks; // after the header for 40-byte headers, else inside it
    Bytes bits;

    Bytes dib() const
    {
        Bytes b;
        put32(b, headerSize);
        if (headerSize == 12) {
            put16(b, std::uint32_t(width));
            put16(b, std::uint32_t(height));
            put16(b, 1);
            put16(b, std::uint32_t(bitCount));
        } else {
            put32(b, std::uint32_t(width));
            put32(b, std::uint32_t(height));
            put16(b, 1);
            put16(b, std::uint32_t(bitCount));
            put32(b, compression);
            put32(b, std::uint32_t(bits.size()));
            put32(b, 2835);
            put32(b, 2835);
            put32(b, clrUsed);
            put32(b, 0);
            std::size_t m = 0;
            while (b.size() < headerSize) {
                // Masks live at 40..55 in the bigger headers.
                if (headerSize >= 52 && b.size() >= 40 && b.size() < 56 && m < masks.size())
                    put32(b, masks[m++]);
                else
                    b.push_back(0);
            }
            b.resize(headerSize);
            if (headerSize == 40) {
                for (std::uint32_t mask : masks)
                    put32(b, mask);
            }
        }
        for (QRgb c : palette) {
            b.push_back(std::uint8_t(qBlue(c)));
            b.push_back(std::uint8_t(qGreen(c)));
            b.push_back(std::uint8_t(qRed(c)));
            if (headerSize != 12)
                b.push_back(0);
        }
        b.insert(b.end(), bits.begin(), bits.end());
        return b;
    }

    // Where the bits start inside dib().
    std::size_t bitsOffset() const { return dib().size() - bits.size(); }

    // A BMP file; offBits is the file header's offset to the bits (the right one if not given).
    Bytes bmp(std::optional<std::uint32_t> offBits = std::nullopt) const
    {
        const Bytes d = dib();
        Bytes b{'B', 'M'};
        put32(b, std::uint32_t(14 + d.size()));
        put32(b, 0);
        put32(b, offBits.value_or(std::uint32_t(14 + bitsOffset())));
        b.insert(b.end(), d.begin(), d.end());
        return b;
    }
};

struct IconImage {
    int entryWidth = 0; // as stored: 0 means 256
    int entryHeight = 0;
    int entryBitCount = 0;
    Bytes data;
    std::optional<std::uint32_t> storedBytes; // what the entry claims (the real size if not given)
    std::optional<std::uint32_t> storedOffset;
};

inline Bytes iconFile(const std::vector<IconImage>& images, std::uint16_t type = 1)
{
    Bytes b;
    put16(b, 0);
    put16(b, type);
    put16(b, std::uint32_t(images.size()));
    std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
    for (const IconImage& i : images) {
        b.push_back(std::uint8_t(i.entryWidth));
        b.push_back(std::uint8_t(i.entryHeight));
        b.push_back(0);
        b.push_back(0);
        put16(b, 1);
        put16(b, std::uint32_t(i.entryBitCount));
        put32(b, i.storedBytes.value_or(std::uint32_t(i.data.size())));
        put32(b, i.storedOffset.value_or(offset));
        offset += std::uint32_t(i.data.size());
    }
    for (const IconImage& i : images)
        b.insert(b.end(), i.data.begin(), i.data.end());
    return b;
}

inline Decoded decode(const Bytes& b, std::optional<std::size_t> bitsOffset = std::nullopt)
{
    return decodeDib(b.data(), b.size(), bitsOffset);
}

// "" when equal; otherwise where and how they first differ. Pixels transparent in both are
// equal whatever their colour.
inline std::string compareImages(const QImage& actual, const QImage& expected, int tolerance = 0)
{
    if (actual.size() != expected.size()) {
        return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) + ", expected "
            + std::to_string(expected.width()) + "x" + std::to_string(expected.height());
    }
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = e.pixel(x, y);
            if (qAlpha(p) == 0 && qAlpha(q) == 0)
                continue;
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (d > tolerance) {
                return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is "
                    + QString::number(p, 16).rightJustified(8, '0').toStdString() + ", expected "
                    + QString::number(q, 16).rightJustified(8, '0').toStdString();
            }
        }
    }
    return {};
}

// Rows of pixels, top to bottom, for small expected pictures.
inline QImage imageFromRows(const std::vector<std::vector<QRgb>>& rows)
{
    QImage img(int(rows.front().size()), int(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, rows[std::size_t(y)][std::size_t(x)]);
    }
    return img;
}

} // namespace kv::codec::test
