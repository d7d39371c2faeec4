// SPDX-License-Identifier: MIT
// Pictures as other programs put them on the clipboard.
#pragma once
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <algorithm>
#include <vector>

namespace kv::test {

// The picture in a file format that Qt writes ("PNG", "BMP").
inline QByteArray encodedAs(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A placeable metafile of the given size in pixels (1440 units an inch, 15 a pixel) that plays
// the given records, each its function and then its parameters as 16-bit words.
inline QByteArray placeableWmf(QSize pixels, const std::vector<std::vector<quint16>>& records)
{
    QByteArray out;
    auto u16 = [&](quint32 v) {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    };
    auto u32 = [&](quint32 v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u32(0x9AC6CDD7); // placeable key
    u16(0);          // handle
    u16(0);
    u16(0);
    u16(quint32(pixels.width() * 15));
    u16(quint32(pixels.height() * 15));
    u16(1440); // units per inch
    u32(0);    // reserved
    quint16 sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= quint16(quint8(out[i]) | (quint8(out[i + 1]) << 8));
    u16(sum);
    std::vector<std::vector<quint16>> all = records;
    all.push_back({ 0x0000 }); // end of file
    quint32 words = 9, largest = 0;
    for (const auto& record : all) {
        words += 2 + quint32(record.size());
        largest = std::max(largest, 2 + quint32(record.size()));
    }
    u16(1);
    u16(9);
    u16(0x0300);
    u32(words);
    u16(0);
    u32(largest);
    u16(0);
    for (const auto& record : all) {
        u32(2 + quint32(record.size()));
        for (quint16 word : record)
            u16(word);
    }
    return out;
}

// A placeable metafile of 100 by 50 pixels holding one rectangle.
inline QByteArray smallWmf() { return placeableWmf({ 100, 50 }, { { 0x041B, 700, 1400, 50, 100 } }); }

} // namespace kv::test
