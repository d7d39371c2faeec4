// SPDX-License-Identifier: MIT
// Writes the starting corpus of every fuzz target: small, valid files of each kind we read,
// made here so that nothing binary lives in the repository.
//   fuzz_seeds <folder>   makes <folder>/<target>/... for every target
#include "codec/tests/fixtures.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = QByteArray;

// Low byte first, whatever the byte order of the host: 0x0300 goes out as 00 03. Bits above the
// sixteenth are dropped.
void put16(Bytes& b, std::uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
// The low word goes first, so 0x9AC6CDD7 becomes D7 CD C6 9A.
void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Red rises with x and green with y, both from 0 to 255, while blue and alpha wrap at 256: with
// alpha on, column 7 gets 280 % 256 = 24. The std::max keeps an image one pixel wide or high from
// dividing by zero.
QImage gradient(int w, int h, bool alpha = false)
{
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), (x + y) * 20 % 256,
                alpha ? (x * 40) % 256 : 255));
    return image;
}

// Encodes in memory through Qt's image writers. A format that cannot be written ends the whole
// program with status 1, so callers need not check for empty bytes.
Bytes encoded(const QImage& image, const char* format, std::function<void(QImageWriter&)> options = {})
{
    Bytes bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // The options must be set before write, which produces the whole file in one go.
    if (options)
        options(writer);
    if (!writer.write(image)) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s: %s\n", format, qPrintable(writer.errorString()));
        std::exit(1);
    }
    return bytes;
}

namespace fixture = kv::codec::test;

QByteArray toBytes(const fixture::Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// A DIB: info header, colour table, bits, as given (written by the decoders' own test fixtures).
fixture::DibFixture dib(std::uint32_t headerSize, int width, int height, int bits, std::uint32_t compression,
    const std::vector<QRgb>& palette, const Bytes& pixels, const std::vector<std::uint32_t>& masks = {})
{
    fixture::DibFixture f;
    f.headerSize = headerSize;
    f.width = width;
    f.height = height;
    f.bitCount = bits;
    f.compression = compression;
    // An empty palette gives 0 here, as the 16, 24 and 32 bit images below have it.
    f.clrUsed = std::uint32_t(palette.size());
    f.palette = palette;
    f.masks = masks;
    f.bits.assign(pixels.begin(), pixels.end());
    return f;
}

// The colours are not neutral: red rises while green falls, and blue jumps by 37. For n = 4 red
// runs 0, 85, 170, 255 and green the other way.
std::vector<QRgb> grey(int n)
{
    std::vector<QRgb> p;
    for (int i = 0; i < n; ++i)
        p.push_back(qRgb(i * 255 / std::max(1, n - 1), 255 - i * 255 / std::max(1, n - 1), (i * 37) % 256));
    return p;
}

std::vector<std::pair<std::string, Bytes>> bitmaps()
{
    std::vector<std::pair<std::string, Bytes>> out;
    const QImage picture = gradient(9, 7);
    out.push_back({ "rgb24.bmp", encoded(picture, "BMP") });
    out.push_back({ "indexed8.bmp", encoded(picture.convertToFormat(QImage::Format_Indexed8), "BMP") });
    out.push_back({ "mono.bmp", encoded(picture.convertToFormat(QImage::Format_Mono), "BMP") });
    out.push_back({ "argb32.bmp", encoded(gradient(5, 4, true), "BMP") });
    {
        // RLE8: a run, a literal, a delta, end of line, end of bitmap.
        Bytes bits;
        // Traced: 3,1 is three pixels of colour 1; 0,3 announces the literal 2,3,1, padded with a
        // 0 to an even length; 0,2,1,1 moves one right and one row on; 0,0 ends the line; 4,2 is
        // four pixels of colour 2; 0,1 ends the bitmap. The indices stay below the 4 palette
        // entries.
        const char rle[] = { 3, 1, 0, 3, 2, 3, 1, 0, 0, 2, 1, 1, 0, 0, 4, 2, 0, 1 };
        bits.append(rle, sizeof rle);
        out.push_back({ "rle8.bmp", toBytes(dib(40, 6, 3, 8, 1, grey(4), bits).bmp()) });
    }
    {
        Bytes bits;
        // The same scheme with two pixels to a byte. A run alternates between its two halves, so
        // 5,0x12 gives 1 2 1 2 1; the literal 0,4 takes 3 4 5 6 from two bytes, which is already
        // even and needs no padding.
        const char rle[] = { 5, 0x12, 0, 4, 0x34, 0x56, 0, 0, 6, 0x70, 0, 1 };
        bits.append(rle, sizeof rle);
        out.push_back({ "rle4.bmp", toBytes(dib(40, 6, 2, 4, 2, grey(16), bits).bmp()) });
    }
    {
        // 16-bit 5-6-5 bit fields after a 40-byte header.
        Bytes bits;
        // Four pixels of two bytes make rows of 8 bytes, a multiple of 4, so no row padding is
        // needed.
        for (int i = 0; i < 4 * 2; ++i)
            put16(bits, std::uint32_t(i * 0x1234));
        out.push_back({ "bitfields565.bmp", toBytes(dib(40, 4, 2, 16, 3, {}, bits, { 0xF800, 0x07E0, 0x001F }).bmp()) });
    }
    {
        // v5 header, 32 bits with an alpha mask, top-down.
        Bytes bits;
        // The largest product, 5 * 0x112233 = 0x55AAFF, stays below the top byte, so each pixel
        // keeps an alpha of 0x80.
        for (int i = 0; i < 3 * 2; ++i)
            put32(bits, 0x80000000u | std::uint32_t(i * 0x112233));
        // The negative height marks the rows as stored top-down; the fourth mask is the one for
        // alpha.
        out.push_back({ "v5alpha.bmp", toBytes(dib(124, 3, -2, 32, 3, {}, bits, { 0xFF0000, 0xFF00, 0xFF, 0xFF000000 }).bmp()) });
    }
    {
        // OS/2 core header with a 3-byte palette, 4 bits.
        Bytes bits;
        // Eight pixels of 4 bits fill one 32-bit value per row. As put32 writes the low byte
        // first, the row reads 6 7 4 5 2 3 0 1.
        for (int i = 0; i < 2; ++i)
            put32(bits, 0x01234567u);
        out.push_back({ "core4.bmp", toBytes(dib(12, 8, 2, 4, 0, grey(16), bits).bmp()) });
    }
    return out;
}

// An icon or cursor file around the given images (each a DIB with its mask, or a PNG).
Bytes iconFile(const std::vector<std::pair<QSize, Bytes>>& images, std::uint16_t type)
{
    std::vector<fixture::IconImage> entries;
    // The directory has one byte for each side, so a side of 256 is stored as 0, which the format
    // reads as 256.
    for (const auto& [size, data] : images)
        entries.push_back({ size.width() & 0xFF, size.height() & 0xFF, type == 2 ? 2 : 32,
            fixture::Bytes(data.begin(), data.end()) });
    return toBytes(fixture::iconFile(entries, type));
}

// Builds the DIB inside an icon: the colour rows, then the rows of a one-bit mask.
Bytes iconImage(int w, int h, int bits)
{
    Bytes pixels;
    // Rows are rounded up to whole 32-bit units: 16 pixels of 32 bits take 64 bytes, 32 pixels of
    // 1 bit take 4.
    const int stride = ((w * bits + 31) / 32) * 4;
    for (int i = 0; i < stride * h; ++i)
        pixels.append(char((i * 29 + 7) & 0xFF));
    const int maskStride = ((w + 31) / 32) * 4;
    // Each third byte, beginning with the first, sets four mask bits, so the mask has both set and
    // clear pixels.
    for (int i = 0; i < maskStride * h; ++i)
        pixels.append(char(i % 3 ? 0x00 : 0xF0));
    // The header's height counts colour and mask rows together, hence h * 2. Up to 8 bits the
    // pixels are palette indices and need 1 << bits colours, 16 for 4 bits; deeper images carry
    // none.
    return toBytes(dib(40, w, h * 2, bits, 0, bits <= 8 ? grey(1 << bits) : std::vector<QRgb> {}, pixels).dib());
}

std::vector<std::pair<std::string, Bytes>> icons()
{
    std::vector<std::pair<std::string, Bytes>> out;
    out.push_back({ "qt.ico", encoded(gradient(16, 16, true), "ICO") });
    // Two images of different size and depth in one file, so that a reader has to choose.
    out.push_back({ "two.ico", iconFile({ { { 16, 16 }, iconImage(16, 16, 32) }, { { 32, 32 }, iconImage(32, 32, 4) } }, 1) });
    out.push_back({ "mono.cur", iconFile({ { { 32, 32 }, iconImage(32, 32, 1) } }, 2) });
    out.push_back({ "png.ico", iconFile({ { { 0, 0 }, encoded(gradient(12, 10, true), "PNG") } }, 1) });
    return out;
}

std::vector<std::pair<std::string, Bytes>> jpegs()
{
    std::vector<std::pair<std::string, Bytes>> out;
    // main offers the first entry of this list to the clipboard target as its JPEG, so the order
    // counts.
    out.push_back({ "baseline.jpg", encoded(gradient(17, 11), "JPEG", [](QImageWriter& w) { w.setQuality(60); }) });
    out.push_back({ "progressive.jpg", encoded(gradient(24, 16), "JPEG", [](QImageWriter& w) {
        w.setQuality(40);
        w.setProgressiveScanWrite(true);
    }) });
    out.push_back({ "grey.jpg", encoded(gradient(8, 8).convertToFormat(QImage::Format_Grayscale8), "JPEG") });
    return out;
}

// LZW data for 2-bit pixels that never grows the code size: a clear code before every second
// pixel keeps the table at its first entries.
Bytes lzwPixels(const std::vector<int>& pixels)
{
    // Two-bit pixels use the codes 0 to 3, so the clear code is 4 and the end code 5, and codes
    // start at 3 bits. Pixels 0 1 2 become 4 0 1 4 2 5. An empty list gives the end code alone.
    const int clear = 4, end = 5;
    std::vector<int> codes;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i % 2 == 0)
            codes.push_back(clear);
        codes.push_back(pixels[i]);
    }
    codes.push_back(end);
    Bytes packed;
    std::uint32_t acc = 0;
    int bits = 0;
    for (int code : codes) {
        // Codes are packed from the lowest bit up: 4, 0, 1 make 9 bits with the value 0x44, of
        // which 8 leave as one byte and one bit stays. At most 7 bits wait when a code arrives, so
        // the accumulator cannot overflow.
        acc |= std::uint32_t(code) << bits;
        bits += 3;
        while (bits >= 8) {
            packed.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    // The last bits go out in a byte filled up with zeros; without this the end code could be cut
    // off.
    if (bits > 0)
        packed.append(char(acc & 0xFF));
    Bytes blocks;
    blocks.append(char(2)); // minimum code size
    // The length of a block is a single byte, so the data is cut into pieces of at most 255; the
    // zero length after the loop ends the list.
    for (qsizetype i = 0; i < packed.size(); i += 255) {
        const Bytes part = packed.mid(i, 255);
        blocks.append(char(part.size()));
        blocks.append(part);
    }
    blocks.append('\0');
    return blocks;
}

// Builds a GIF whose frames all cover the full screen. Without version89 no extension blocks are
// written, as GIF87a has none, so transparency then has no effect.
Bytes gif(bool version89, int w, int h, int frames, bool interlaced, bool transparency)
{
    Bytes b(version89 ? "GIF89a" : "GIF87a");
    put16(b, std::uint32_t(w));
    put16(b, std::uint32_t(h));
    // The top bit announces the table and the low three bits give its size as 2 to the power of (1
    // + 1), which must match the 12 colour bytes below.
    b.append(char(0x80 | 0x01)); // a global table of 4 colours
    b.append('\0');
    b.append('\0');
    const unsigned char colours[] = { 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255 };
    b.append(reinterpret_cast<const char*>(colours), sizeof colours);
    // The looping extension belongs before the first frame; its count of 0 means without end.
    if (version89 && frames > 1) {
        const unsigned char loop[] = { 0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0 };
        b.append(reinterpret_cast<const char*>(loop), sizeof loop);
    }
    for (int f = 0; f < frames; ++f) {
        if (version89) {
            // 0x04 is disposal 1, leave in place, and the lowest bit turns transparency on for
            // colour 3. The delay of 10 is in hundredths of a second. The block applies to the
            // image that follows it, so it must come first.
            const unsigned char control[] = { 0x21, 0xF9, 4, std::uint8_t(transparency ? 0x05 : 0x04), 10, 0, 3, 0 };
            b.append(reinterpret_cast<const char*>(control), sizeof control);
        }
        b.append(',');
        put16(b, 0);
        put16(b, 0);
        put16(b, std::uint32_t(w));
        put16(b, std::uint32_t(h));
        // Only the flag differs; the pixels are written in the same sequence and the reader
        // spreads the rows over four passes. The interlaced seed is 9 rows high, enough for each
        // pass to have a row.
        b.append(char(interlaced ? 0x40 : 0x00));
        std::vector<int> pixels;
        // The shift by f makes successive frames differ.
        for (int i = 0; i < w * h; ++i)
            pixels.push_back((i + f) % 4);
        b.append(lzwPixels(pixels));
    }
    b.append(';');
    return b;
}

// One displayed frame made of several blocks: tiles at offsets, partly off the screen, with no
// delay, transparency and each disposal, an empty block, then a delayed one and a later frame.
Bytes gifTiles()
{
    Bytes b("GIF89a");
    put16(b, 4);
    put16(b, 4);
    b.append(char(0x81));
    b.append('\1');
    b.append('\0');
    const unsigned char colours[] = { 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255 };
    b.append(reinterpret_cast<const char*>(colours), sizeof colours);
    struct Tile {
        int left, top, w, h, disposal, delay;
    };
    // The second tile spans columns 2 to 4 of a screen whose last column is 3. The first four have
    // no delay, and the fifth, with 5 hundredths of a second, closes the first displayed frame.
    const Tile tiles[] = { { 0, 0, 2, 2, 1, 0 }, { 2, 0, 3, 2, 2, 0 }, { 0, 2, 2, 2, 3, 0 }, { 1, 1, 0, 0, 0, 0 },
        { 2, 2, 2, 2, 0, 5 }, { 0, 0, 4, 4, 0, 5 } };
    for (const Tile& t : tiles) {
        // Disposal sits from bit 2 up and bit 0 switches transparency on, so disposal 3 gives
        // 0x0D.
        const unsigned char control[] = { 0x21, 0xF9, 4, std::uint8_t((t.disposal << 2) | 1), std::uint8_t(t.delay), 0, 3, 0 };
        b.append(reinterpret_cast<const char*>(control), sizeof control);
        b.append(',');
        for (int v : { t.left, t.top, t.w, t.h })
            put16(b, std::uint32_t(v));
        b.append('\0');
        std::vector<int> pixels;
        // The tile of 0 by 0 adds no pixels, and its image data is then only the end code.
        for (int i = 0; i < t.w * t.h; ++i)
            pixels.push_back((i + t.left) % 4);
        b.append(lzwPixels(pixels));
    }
    b.append(';');
    return b;
}

std::vector<std::pair<std::string, Bytes>> gifs()
{
    // The tiles come first because main takes the front entry as the clipboard's GIF.
    return {
        { "tiles.gif", gifTiles() },
        { "plain87.gif", gif(false, 5, 4, 1, false, false) },
        { "transparent89.gif", gif(true, 6, 3, 1, false, true) },
        { "interlaced.gif", gif(true, 4, 9, 1, true, false) },
        { "animated.gif", gif(true, 3, 3, 2, false, true) },
    };
}

// Metafiles: the header, then records (each: size in words, function, parameters).
class Metafile {
public:
    // Sizes count 16-bit words, including 3 for the size and function themselves: four parameters
    // make a record of 7. The parameters are stored in the order given, which for most drawing
    // calls is last argument first.
    void record(std::uint16_t func, const std::vector<std::uint16_t>& params)
    {
        put32(m_records, std::uint32_t(3 + params.size()));
        put16(m_records, func);
        for (std::uint16_t p : params)
            put16(m_records, p);
        m_maxRecord = std::max<std::uint32_t>(m_maxRecord, std::uint32_t(3 + params.size()));
    }
    void recordBytes(std::uint16_t func, const std::vector<std::uint16_t>& params, const Bytes& tail)
    {
        // An odd tail is rounded up to a whole word, matching the zero byte appended below: 9
        // parameters and 5 bytes give 3 + 9 + 3 = 15 words.
        const std::uint32_t words = std::uint32_t(3 + params.size() + (tail.size() + 1) / 2);
        put32(m_records, words);
        put16(m_records, func);
        for (std::uint16_t p : params)
            put16(m_records, p);
        m_records.append(tail);
        if (tail.size() % 2)
            m_records.append('\0');
        m_maxRecord = std::max(m_maxRecord, words);
    }
    Bytes file(bool placeable, std::uint16_t objects, QRect bounds = { 0, 0, 1500, 750 }, int unitsPerInch = 1440) const
    {
        // The end record goes on a copy, so file() leaves the object unchanged and may be called
        // again.
        Bytes records = m_records;
        put32(records, 3);
        put16(records, 0);
        Bytes b;
        if (placeable) {
            put32(b, 0x9AC6CDD7u);
            put16(b, 0);
            put16(b, std::uint32_t(bounds.left()));
            put16(b, std::uint32_t(bounds.top()));
            // QRect's right() is left + width - 1, so the 1 is added back: the default width of
            // 1500 is written as 1500.
            put16(b, std::uint32_t(bounds.right() + 1));
            put16(b, std::uint32_t(bounds.bottom() + 1));
            put16(b, std::uint32_t(unitsPerInch));
            put32(b, 0);
            std::uint16_t sum = 0;
            // The checksum is the exclusive or of the ten words before it. It must be taken here,
            // while b holds just those 20 bytes.
            for (int i = 0; i < 20; i += 2)
                sum ^= std::uint16_t(std::uint8_t(b[i]) | (std::uint8_t(b[i + 1]) << 8));
            put16(b, sum);
        }
        put16(b, 1);
        put16(b, 9);
        put16(b, 0x0300);
        // The total in words covers the 9-word header and the records with their end record, but
        // not the placeable header: one record of 7 gives 9 + 7 + 3 = 19.
        put32(b, std::uint32_t(9 + records.size() / 2));
        put16(b, objects);
        put32(b, m_maxRecord);
        put16(b, 0);
        b.append(records);
        return b;
    }

private:
    Bytes m_records;
    // Starts at 3, the size of the end record, which file() writes without passing through
    // record().
    std::uint32_t m_maxRecord = 3;
};

std::vector<std::pair<std::string, Bytes>> metafiles()
{
    std::vector<std::pair<std::string, Bytes>> out;
    {
        Metafile m;
        // The corners are stored as bottom, right, top, left, so this rectangle goes from (100,
        // 50) to (1400, 700), within the default bounds.
        m.record(0x041B, { 700, 1400, 50, 100 });
        out.push_back({ "rectangle.wmf", m.file(true, 0) });
    }
    {
        // Objects made, chosen and deleted; shapes of every kind; text.
        Metafile m;
        m.record(0x0103, { 8 });           // anisotropic
        m.record(0x020B, { 0, 0 });        // window origin
        m.record(0x020C, { 200, 300 });    // window extent (y, x)
        m.record(0x02FA, { 0, 2, 0, 0x00FF, 0 });    // pen
        m.record(0x02FC, { 0, 0x00FF, 0x0000, 0 });  // brush
        // Objects are chosen by slot, and slots are filled in the order of creation: the pen is 0,
        // the brush 1 and the font made later 2. Moving a creating record would change what these
        // numbers select.
        m.record(0x012D, { 0 });
        m.record(0x012D, { 1 });
        m.record(0x0418, { 150, 250, 10, 20 });      // ellipse
        m.record(0x061C, { 20, 20, 190, 280, 30, 40 }); // round rectangle
        m.record(0x0324, { 3, 10, 10, 100, 150, 200, 10 }); // polygon
        m.record(0x0325, { 2, 0, 0, 300, 200 });     // polyline
        // Two polygons of 3 points each: first both counts, then the six points.
        m.record(0x0538, { 2, 3, 3, 0, 0, 50, 0, 0, 50, 100, 100, 150, 100, 100, 150 }); // poly-polygon
        m.record(0x0817, { 0, 0, 100, 100, 200, 300, 0, 0 }); // arc
        m.record(0x001E, {});                        // save
        m.record(0x0416, { 150, 250, 20, 30 });      // clip
        // 0xFFFF is -1, the state saved last.
        m.record(0x0127, { 0xFFFF });                // restore
        m.recordBytes(0x02FB, { 24, 0, 0, 0, 400, 0, 0, 0, 0 }, Bytes("Sans\0", 5)); // font
        m.record(0x012D, { 2 });
        m.record(0x0209, { 0x00FF, 0x0080 });        // text colour
        // The text is padded to an even length before the position, which follows it as y = 32, x
        // = 16.
        m.recordBytes(0x0521, { 5 }, Bytes("Hello\0", 6).left(5) + Bytes("\0", 1) + Bytes("\x20\0\x10\0", 4));
        // Here the position comes first, as y and x, then the length and the options; recordBytes
        // pads the three letters.
        m.recordBytes(0x0A32, { 60, 30, 3, 0 }, Bytes("abc", 3));
        m.record(0x01F0, { 0 });
        m.record(0x01F0, { 1 });
        m.record(0x01F0, { 2 });
        // The 3 is the number of object slots and must cover the pen, brush and font above.
        out.push_back({ "shapes.wmf", m.file(false, 3) });
    }
    {
        // A bitmap drawn with StretchDIB: a 2 by 2 DIB of 24 bits.
        Bytes pixels;
        // Each row has two pixels in blue, green, red order and two bytes of padding. Rows are
        // stored from the bottom up: red and green below, blue and white above.
        const char rows[] = { 0, 0, char(255), 0, char(255), 0, 0, 0, char(255), 0, 0, char(255), char(255), char(255), 0, 0 };
        pixels.append(rows, sizeof rows);
        const Bytes bitmap = toBytes(dib(40, 2, 2, 24, 0, {}, pixels).dib());
        Metafile m;
        // The raster operation comes low word first, 0x00CC0020, a plain copy. After the colour
        // usage come the source's height, width, y and x, then the same four for the target, so 2
        // by 2 pixels are stretched to 100 by 100.
        std::vector<std::uint16_t> params = { 0x0020, 0x00CC, 0, 2, 2, 0, 0, 100, 100, 0, 0 };
        m.recordBytes(0x0F43, params, bitmap);
        out.push_back({ "stretchdib.wmf", m.file(true, 0, { 0, 0, 100, 100 }, 96) });
    }
    return out;
}

std::vector<std::pair<std::string, Bytes>> registries()
{
    // Backslashes are escaped once for C++ and once for the registry file, so four here are one in
    // the value. The key and value names include ones that fuzz_registry.cpp looks up, so lookups
    // can succeed from the start.
    const Bytes ansi = "REGEDIT4\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\r\n"
                       "\"PATH\"=\"C:\\\\Program Files\\\\MSINFO\\\\MSINFO32.EXE\"\r\n"
                       "@=\"default\"\r\n"
                       "\"Count\"=dword:0000002a\r\n"
                       "\"Bytes\"=hex:01,02,03,\\\r\n  04,05\r\n"
                       "\"Expand\"=hex(2):25,00,41,00,00,00\r\n"
                       "\"Gone\"=-\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools Location]\r\n"
                       "\"MSINFO\"=\"C:\\\\MSINFO\"\r\n"
                       "[-HKEY_LOCAL_MACHINE\\a]\r\n"
                       "[HKEY_CURRENT_USER\\a]\r\n\"x\"=\"y\"\r\n"
                       "[HKEY_LOCAL_MACHINE\\a\\b]\r\n\"a\"=\"quoted \\\"text\\\"\"\r\n";
    // The explicit length and the byte order mark announce UTF-16 with the low byte first.
    Bytes unicode("\xFF\xFE", 2);
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_LOCAL_MACHINE\\a]\r\n\"a\"=\"\u00e9t\u00e9\"\r\n\"n\"=dword:ffffffff\r\n");
    // size() counts 16-bit units, hence the doubling to bytes.
    unicode.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return { { "ansi.reg", ansi }, { "unicode.reg", unicode } };
}

std::vector<std::pair<std::string, Bytes>> keyValues()
{
    // Lays out the input as fuzz_keyval.cpp reads it: four bytes of type, two control bytes, then
    // the data. Both control bytes are zero, so the type is used unmasked and the count is not
    // made negative.
    auto value = [](std::int32_t type, const Bytes& data) {
        Bytes b;
        put32(b, std::uint32_t(type));
        b.append('\0');
        b.append('\0');
        b.append(data);
        return b;
    };
    // The lengths are given explicitly because the data contains zero bytes. The empty value still
    // makes 6 bytes, the least that the target accepts.
    return {
        { "text", value(1, Bytes("C:\\PROGRA~1\\MSINFO32.EXE\0", 26)) },
        { "number", value(4, Bytes("\x2a\0\0\x80", 4)) },
        { "binary", value(3, Bytes("\0\1\2\3", 4)) },
        { "expand", value(2, Bytes("%A%\0", 4)) },
        { "empty", value(1, Bytes()) },
    };
}

// Existing files of the same name are replaced and others in the folder stay. The first failure
// ends the call, leaving the files already written; a short write counts as a failure too.
bool writeAll(const QString& folder, const std::vector<std::pair<std::string, Bytes>>& files, const Bytes& prefix = {})
{
    if (!QDir().mkpath(folder))
        return false;
    for (const auto& [name, bytes] : files) {
        QFile file(folder + "/" + QString::fromStdString(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(prefix + bytes) != prefix.size() + bytes.size())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    // Must precede the application object, which picks its platform when constructed. The final 0
    // keeps a platform that the user has already set; otherwise no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    const auto bmp = bitmaps();
    const auto ico = icons();
    const auto jpg = jpegs();
    const auto gf = gifs();
    const auto wmf = metafiles();
    std::vector<std::pair<std::string, Bytes>> all;
    for (const auto* set : { &bmp, &ico, &jpg, &gf, &wmf })
        all.insert(all.end(), set->begin(), set->end());

    // The clipboard target reads its first byte as the type offered (see fuzz_clipboard.cpp).
    std::vector<std::pair<std::string, Bytes>> clipboard;
    for (const auto& [name, bytes] : bmp) {
        // The leading byte is an index into the target's list of offered types, so both orders
        // must agree. These small values leave its upper flag bits clear: a single type is offered
        // and no format is asked for.
        clipboard.push_back({ "bmp-" + name, Bytes(1, char(0)) + bytes });
        // Dropping the 14 bytes of the file header leaves the bare DIB, starting at its info
        // header.
        clipboard.push_back({ "dib-" + name, Bytes(1, char(1)) + bytes.mid(14) });
    }
    for (const auto& [name, bytes] : wmf) {
        clipboard.push_back({ "wmf-" + name, Bytes(1, char(2)) + bytes });
        clipboard.push_back({ "office-" + name, Bytes(1, char(3)) + bytes });
    }
    clipboard.push_back({ "png", Bytes(1, char(4)) + encoded(gradient(7, 5, true), "PNG") });
    clipboard.push_back({ "jpeg", Bytes(1, char(6)) + jpg.front().second });
    clipboard.push_back({ "gif", Bytes(1, char(7)) + gf.front().second });

    // The folders are written in turn and the first failure skips the rest. The picture target
    // gets the files of all five families, while its variants and the metafile target get only
    // their own kind.
    const bool ok = writeAll(root + "/picture", all) && writeAll(root + "/picture_bmp", bmp)
        && writeAll(root + "/picture_icon", ico) && writeAll(root + "/picture_jpeg", jpg)
        && writeAll(root + "/picture_gif", gf) && writeAll(root + "/picture_wmf", wmf) && writeAll(root + "/metafile", wmf)
        && writeAll(root + "/clipboard", clipboard) && writeAll(root + "/registry", registries())
        && writeAll(root + "/keyval", keyValues());
    if (!ok) {
        std::fprintf(stderr, "fuzz_seeds: cannot write under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
