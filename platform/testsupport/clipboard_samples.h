// SPDX-License-Identifier: MIT
// Pictures as other programs put them on the clipboard.
#pragma once
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>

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

// A placeable metafile of 100 by 50 pixels (1500 by 750 twips) holding one rectangle.
inline QByteArray smallWmf()
{
    QByteArray out;
    auto u16 = [&](int v) {
        char b[2];
        qToLittleEndian<quint16>(quint16(v), b);
        out.append(b, 2);
    };
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian<quint32>(v, b);
        out.append(b, 4);
    };
    u32(0x9AC6CDD7); // placeable key
    u16(0);          // handle
    u16(0); u16(0); u16(1500); u16(750); // bounds
    u16(1440);       // units per inch
    u32(0);          // reserved
    quint16 sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= qFromLittleEndian<quint16>(out.constData() + i);
    u16(sum);
    const int records = 7 + 3; // Rectangle, EOF (in 16-bit words)
    u16(1); u16(9); u16(0x0300); u32(9 + records); u16(0); u32(7); u16(0);
    u16(7); u16(0); u16(0x041B); u16(700); u16(1400); u16(50); u16(100); // bottom, right, top, left
    u16(3); u16(0); u16(0x0000);
    return out;
}

} // namespace kv::test
