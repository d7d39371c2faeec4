// SPDX-License-Identifier: MIT
// DIB and BMP decoding on small pictures made here, one property per group.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace kv::codec::test {
namespace {

// Builds DIB and BMP files in memory, decodes them and compares the result with pixels written out
// by hand. A test fills in the fields of a DibFixture, turns it into bytes with dib() for a bare
// DIB or bmp() for one behind a file header, and passes those to the decoder or to a probe.
// compareImages answers with an empty string on a match, so a mismatch prints its own explanation.
// Tables of cases run under SCOPED_TRACE, which names the failing row. The tests share no state,
// and their order does not matter.
constexpr QRgb K = 0xFF000000; // what an index past the palette gives

// A 2x2 8-bit picture: top row red, green; bottom row blue, white.
DibFixture twoByTwo(std::uint32_t headerSize)
{
    // The pixels use indices 0 to 3, so the 252 filler entries that pad a short header's palette
    // to 256 never reach the picture. They are there to put the bits where a decoder expects them
    // when the header has no colour count to read.
    DibFixture s;
    s.headerSize = headerSize;
    s.width = 2;
    s.height = 2;
    s.bitCount = 8;
    s.palette = {R, G, B, W};
    // Core headers and OS/2 ones cut before the colour count: their table is 2^bits long.
    if (headerSize < 36)
        s.palette.resize(256, 0xFF123456);
    else
        s.clrUsed = 4;
    s.bits = {2, 3, 0, 0, 0, 1, 0, 0}; // bottom-up, rows padded to 4 bytes
    return s;
}

// The sizes run from the 12-byte core header, through OS/2 headers cut at several fields, to the
// 124-byte v5 one. The result has to be the same opaque picture, and the probe has to report the
// size that the decode gives.
TEST(DibHeaders, EverySizeGivesTheSamePicture)
{
    const QImage expected = imageFromRows({{R, G}, {B, W}});
    for (std::uint32_t headerSize : {12u, 16u, 20u, 36u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        SCOPED_TRACE(headerSize);
        const Bytes dib = twoByTwo(headerSize).dib();
        const Decoded d = decode(dib);
        ASSERT_TRUE(d) << int(d.error);
        EXPECT_EQ(compareImages(d.image, expected), "");
        EXPECT_EQ(d.image.format(), QImage::Format_RGB32);
        EXPECT_EQ(probeDib(dib.data(), dib.size()), QSize(2, 2));
    }
}

// The stored bytes stay the same and only the sign of the height changes. The first stored row,
// blue and white, now belongs at the top, so the expected rows swap.
TEST(DibHeaders, NegativeHeightMeansTopDown)
{
    DibFixture s = twoByTwo(40);
    s.height = -2;
    const Decoded d = decode(s.dib());
    ASSERT_TRUE(d);
    EXPECT_EQ(compareImages(d.image, imageFromRows({{B, W}, {R, G}})), "");
}

// Each case starts from a fixture that decodes and spoils one property, so a refusal can only come
// from that property. The expected error is NotAPicture, which keeps a malformed header apart from
// a well-formed one that asks for too much memory.
TEST(DibHeaders, BrokenHeadersAreRefused)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*spoil)(DibFixture&);
    };
    const Case cases[] = {
        {"zero width", [](DibFixture& s) { s.width = 0; }},
        {"negative width", [](DibFixture& s) { s.width = -2; }},
        {"zero height", [](DibFixture& s) { s.height = 0; }},
        {"bit count 3", [](DibFixture& s) { s.bitCount = 3; }},
        {"bit count 0 without a stream", [](DibFixture& s) { s.bitCount = 0; }},
        {"bit count 64", [](DibFixture& s) { s.bitCount = 64; }},
        {"unknown compression", [](DibFixture& s) { s.compression = 7; }},
        {"RLE8 on 4 bits", [](DibFixture& s) { s.compression = 1, s.bitCount = 4; }},
        {"RLE4 on 8 bits", [](DibFixture& s) { s.compression = 2; }},
        {"bit fields on 8 bits", [](DibFixture& s) { s.compression = 3; }},
        {"header size 0", [](DibFixture& s) { s.headerSize = 0; }},
        {"header size 13", [](DibFixture& s) { s.headerSize = 13; }},
        {"header size 66", [](DibFixture& s) { s.headerSize = 66; }},
        {"header size 200", [](DibFixture& s) { s.headerSize = 200; }},
        {"no bits at all", [](DibFixture& s) { s.bits.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibFixture s = twoByTwo(40);
        c.spoil(s);
        const Bytes dib = s.dib();
        const Decoded d = decode(dib);
        EXPECT_FALSE(d);
        EXPECT_EQ(d.error, DecodeError::NotAPicture);
    }
    // Headers cut short.
    const Bytes full = twoByTwo(40).dib();
    // The cuts leave nothing, the size field alone, one byte less than a core header, exactly a
    // core header's length, and one byte less than the 40 declared. With 12 bytes present the data
    // must still be refused, since the header says 40: the declared size decides, not the shortest
    // header that would fit.
    for (std::size_t n : {0, 4, 11, 12, 39}) {
        SCOPED_TRACE(n);
        // An exact copy puts the end of the allocation at the cut, so an address sanitizer can see
        // a read past it. A shorter length over the full buffer would hide such a read.
        const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(decode(cut).error, DecodeError::NotAPicture);
        EXPECT_EQ(probeDib(cut.data(), cut.size()), std::nullopt);
    }
    // An empty input may come with a null pointer, so the length has to be tested before anything
    // is read.
    EXPECT_EQ(decodeDib(nullptr, 0).error, DecodeError::NotAPicture);
}

// Packed pixels are taken from the high bits first: 0b00011011 at 2 bits gives the indices 0, 1,
// 2, 3, and 0x0F at 4 bits gives 0 and then 15. In the 16-bit row the last pixel is 0x4210, which
// holds 16 in all three channels, and 16 * 255 / 31 rounds to 132.
TEST(DibPixels, BitDepths)
{
    struct Case {
        int bitCount;
        int width;
        Bytes bits;
        std::vector<QRgb> row;
    };
    const std::vector<QRgb> palette16 = {R, G, B, W, 0xFF101010, 0xFF202020, 0xFF303030, 0xFF404040,
                                         0xFF505050, 0xFF606060, 0xFF707070, 0xFF808080,
                                         0xFF909090, 0xFFA0A0A0, 0xFFB0B0B0, 0xFFC0C0C0};
    const Case cases[] = {
        {1, 10, {0b10110000, 0b01000000, 0, 0}, {G, R, G, G, R, R, R, R, R, G}},
        {2, 5, {0b00011011, 0b11000000, 0, 0}, {R, G, B, W, W}},
        {4, 3, {0x0F, 0x30, 0, 0}, {R, 0xFFC0C0C0, W}},
        {8, 3, {15, 0, 2, 0}, {0xFFC0C0C0, R, B}},
        // 16-bit plain pixels are 5-5-5.
        {16, 4, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0x42}, {R, G, B, qRgb(132, 132, 132)}},
        {24, 2, {0x00, 0x00, 0xFF, 0x10, 0x20, 0x30, 0, 0}, {R, qRgb(0x30, 0x20, 0x10)}},
        // Five: four pixels taken from three words at once, then one alone.
        {24, 5, {0x01, 0x02, 0x03, 0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x41, 0x42, 0x43, 0},
         {qRgb(3, 2, 1), qRgb(0x13, 0x12, 0x11), qRgb(0x23, 0x22, 0x21), qRgb(0x33, 0x32, 0x31), qRgb(0x43, 0x42, 0x41)}},
        // The fourth byte of a plain 32-bit pixel is unused: still opaque.
        {32, 2, {0x00, 0x00, 0xFF, 0x00, 0x10, 0x20, 0x30, 0x7F}, {R, qRgb(0x30, 0x20, 0x10)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitCount);
        DibFixture s;
        s.width = c.width;
        s.bitCount = c.bitCount;
        if (c.bitCount <= 8) {
            // The palette has 2, 4, 16 and again 16 entries for 1, 2, 4 and 8 bits. The 8-bit
            // table is shorter than its full 256, so clrUsed must carry the count, or the pixels
            // would be looked for too far into the file.
            s.palette.assign(palette16.begin(), palette16.begin() + std::min(16, 1 << c.bitCount));
            s.clrUsed = std::uint32_t(s.palette.size());
        }
        s.bits = c.bits;
        const Decoded d = decode(s.dib());
        ASSERT_TRUE(d) << int(d.error);
        EXPECT_EQ(compareImages(d.image, imageFromRows({c.row})), "");
        EXPECT_EQ(d.image.format(), QImage::Format_RGB32);
    }
}

// A channel of n bits is scaled by 255 / (2^n - 1) and rounded, so that its largest value becomes
// 255. The lowest of five red bits gives 255 / 31, or 8; a green of 32 in six bits gives 32 * 255
// / 63, or 130; an alpha of 8 in four bits gives 136. The 24-bit case swaps red and blue against
// the plain byte order, so it fails if the masks are ignored.
TEST(DibPixels, BitFieldsOfAnyWidthAreScaledToEightBits)
{
    struct Case {
        const char* name;
        std::uint32_t headerSize;
        int bitCount;
        std::uint32_t compression;
        std::vector<std::uint32_t> masks;
        std::uint32_t pixel;
        QRgb expected;
    };
    const Case cases[] = {
        {"5-6-5 full", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, 0xFFFF, W},
        {"5-6-5 lowest red", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, 0x0800, qRgb(8, 0, 0)},
        {"5-6-5 mid green", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, 0x0400, qRgb(0, 130, 0)},
        {"one-bit masks", 40, 32, 3, {0x1, 0x2, 0x4}, 0x5, qRgb(255, 0, 255)},
        {"ten-bit red", 40, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}, 0x20000000, qRgb(128, 0, 0)},
        {"sixteen-bit red", 40, 32, 3, {0xFFFF0000, 0x0000FF00, 0x000000FF}, 0x80000000, qRgb(128, 0, 0)},
        {"an empty mask gives 0", 40, 32, 3, {0x00FF0000, 0, 0x000000FF}, 0x00FFFFFF, qRgb(255, 0, 255)},
        {"24-bit with fields", 40, 24, 3, {0x0000FF, 0x00FF00, 0xFF0000}, 0x0000FF, qRgb(255, 0, 0)},
        {"alpha fields after a 40-byte header", 40, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x80FF0000,
         qRgba(255, 0, 0, 128)},
        {"alpha in a 56-byte header", 56, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x4000FF00,
         qRgba(0, 255, 0, 64)},
        {"alpha in a v5 header", 124, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0x8F00, qRgba(255, 0, 0, 136)},
        {"no alpha mask: opaque", 52, 32, 3, {0xFF0000, 0xFF00, 0xFF}, 0x00FF0000, R},
        {"alpha 0 all over: opaque", 56, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x00FF0000, R},
        // Plain 32-bit pixels honour an alpha mask only a v4/v5 header can name.
        {"plain 32-bit, v5 alpha mask", 124, 32, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x400000FF,
         qRgba(0, 0, 255, 64)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibFixture s;
        s.headerSize = c.headerSize;
        s.bitCount = c.bitCount;
        s.compression = c.compression;
        s.masks = c.masks;
        // The pixel is stored with its low byte first and filled with zeros to four bytes, the
        // length that rows are padded to. A 16-bit 0x0800 becomes 00 08 00 00.
        for (int i = 0; i < 4; ++i)
            s.bits.push_back(i < c.bitCount / 8 ? std::uint8_t(c.pixel >> (8 * i)) : 0);
        const Decoded d = decode(s.dib());
        ASSERT_TRUE(d) << int(d.error);
        EXPECT_EQ(compareImages(d.image, imageFromRows({{c.expected}})), "");
        // The format follows the pixels, not the presence of an alpha mask. The case whose alpha
        // is 0 all over expects an opaque red, and therefore RGB32, although its header names a
        // mask.
        EXPECT_EQ(d.image.format(), qAlpha(c.expected) == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    }
}

// Index 1 into a one-entry table and index 255 into a two-entry one both lie past the end, and
// come out as opaque black rather than as an error or a transparent pixel.
TEST(DibPalette, ShortLongAndMissingEntries)
{
    struct Case {
        const char* name;
        int bitCount;
        std::uint32_t clrUsed;
        std::vector<QRgb> palette;
        int width;
        Bytes bits;
        std::vector<QRgb> row;
    };
    std::vector<QRgb> big(300);
    // Blue tells entry 256 from entry 0, which share red and green. If the decoder took the pixels
    // from right after entry 255, it would read the bytes of entry 256 as indices and the row
    // would not match.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = qRgb(int(i % 256), 0x40, int(i / 256));
    std::vector<QRgb> sixteen(16);
    for (std::size_t i = 0; i < sixteen.size(); ++i)
        sixteen[i] = qRgb(int(i * 16), 0, 0);
    // The 24-bit case has a table that starts with red while its one pixel is blue, so a decoder
    // that forgot to skip the table would show the wrong colour.
    const Case cases[] = {
        {"index past a short palette is black", 8, 2, {R, G}, 4, {0, 1, 2, 255}, {R, G, K, K}},
        {"one-entry 1-bit palette", 1, 1, {R}, 2, {0b01000000, 0, 0, 0}, {R, K}},
        {"clrUsed 0 means 2^bits", 4, 0, sixteen, 2, {0xF1, 0, 0, 0}, {sixteen[15], sixteen[1]}},
        // Only 256 entries can be used; the bits still start after all 300.
        {"oversized palette", 8, 300, big, 2, {0, 255, 0, 0}, {big[0], big[255]}},
        {"a table before 24-bit pixels is skipped", 24, 2, {R, G}, 1, {0xFF, 0, 0, 0}, {B}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibFixture s;
        s.width = c.width;
        s.bitCount = c.bitCount;
        s.clrUsed = c.clrUsed;
        s.palette = c.palette;
        s.bits = c.bits;
        const Decoded d = decode(s.dib());
        ASSERT_TRUE(d) << int(d.error);
        EXPECT_EQ(compareImages(d.image, imageFromRows({c.row})), "");
    }
}

// The count claims about two thousand million entries where four are present. It must be clipped
// before it is multiplied by the entry size or used as a length, and where the clipping stops
// depends on whether the caller knows the offset of the bits.
TEST(DibPalette, AbsurdColourCountIsClippedToTheBytesPresent)
{
    DibFixture s = twoByTwo(40);
    s.clrUsed = 0x7FFFFFFF;
    const Bytes dib = s.dib();
    // Told where the bits are, the table is what lies before them.
    const Decoded d = decode(dib, s.bitsOffset());
    ASSERT_TRUE(d);
    EXPECT_EQ(compareImages(d.image, imageFromRows({{R, G}, {B, W}})), "");
    // Not told, the table swallows the file and nothing is left for the bits.
    EXPECT_EQ(decode(dib).error, DecodeError::NotAPicture);
}

// RLE pictures 4 wide and 2 high, palette R, G, B, W; rows listed top first.
TEST(DibRle, EscapesRunsAndClipping)
{
    struct Case {
        const char* name;
        std::uint32_t compression;
        Bytes stream;
        std::vector<std::vector<QRgb>> rows;
    };
    // The streams start at the bottom row, while the expected rows start at the top. In the delta
    // case {1, 0} puts red at x 0, {0, 2, 2, 1} moves two right and one up to x 3, and {1, 3} puts
    // white there. Absolute runs are padded to an even number of bytes: three RLE8 indices take
    // four bytes, and six RLE4 pixels take three bytes and a fourth of padding.
    const Case cases[] = {
        {"plain runs", 1, {4, 1, 0, 0, 2, 2, 2, 3, 0, 1}, {{B, B, W, W}, {G, G, G, G}}},
        {"a run past the row is cut there", 1, {10, 1, 0, 0, 2, 2, 0, 1}, {{B, B, T, T}, {G, G, G, G}}},
        {"an absolute run past the row is cut", 1, {0, 6, 0, 1, 2, 3, 0, 1, 0, 0, 1, 3, 0, 1},
         {{W, T, T, T}, {R, G, B, W}}},
        {"odd absolute runs are padded", 1, {0, 3, 2, 1, 0, 0, 1, 3, 0, 1}, {{T, T, T, T}, {B, G, R, W}}},
        {"a delta leaves pixels transparent", 1, {1, 0, 0, 2, 2, 1, 1, 3, 0, 1}, {{T, T, T, W}, {R, T, T, T}}},
        {"a delta past the image ends it", 1, {0, 2, 10, 10, 2, 1, 0, 1}, {{T, T, T, T}, {T, T, T, T}}},
        {"a run to the right of the image is dropped", 1, {0, 2, 3, 0, 4, 1, 0, 0, 1, 2},
         {{B, T, T, T}, {T, T, T, G}}},
        {"rows past the top are dropped", 1, {0, 0, 0, 0, 4, 1, 0, 1}, {{T, T, T, T}, {T, T, T, T}}},
        {"no end of bitmap", 1, {4, 1}, {{T, T, T, T}, {G, G, G, G}}},
        {"a cut absolute run keeps what is there", 1, {0, 4, 1}, {{T, T, T, T}, {G, T, T, T}}},
        {"a cut delta", 1, {1, 1, 0, 2, 1}, {{T, T, T, T}, {G, T, T, T}}},
        {"indices past the palette are black", 1, {2, 200, 0, 1}, {{T, T, T, T}, {K, K, T, T}}},
        {"RLE4 runs alternate two colours", 2, {3, 0x12, 0, 0, 0, 3, 0x30, 0x10, 0, 1}, {{W, R, G, T}, {G, B, G, T}}},
        {"RLE4 run past the row", 2, {9, 0x23, 0, 1}, {{T, T, T, T}, {B, W, B, W}}},
        {"RLE4 absolute run past the row", 2, {0, 6, 0x01, 0x23, 0x01, 0, 0, 1}, {{T, T, T, T}, {R, G, B, W}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibFixture s;
        s.width = 4;
        s.height = 2;
        s.bitCount = c.compression == 1 ? 8 : 4;
        s.compression = c.compression;
        s.palette = {R, G, B, W};
        s.clrUsed = 4;
        s.bits = c.stream;
        const Decoded d = decode(s.dib());
        ASSERT_TRUE(d) << int(d.error);
        EXPECT_EQ(compareImages(d.image, imageFromRows(c.rows)), "");
        // Pixels that the stream never reaches are transparent, and one of them is enough to need
        // ARGB32. Only the plain runs cover the whole picture, so that case alone expects RGB32.
        const bool anyTransparent = std::any_of(c.rows.begin(), c.rows.end(), [](const std::vector<QRgb>& r) {
            return std::find(r.begin(), r.end(), T) != r.end();
        });
        EXPECT_EQ(d.image.format(), anyTransparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
}

// The generator has a fixed seed, so a failing round fails again on the next run. The assertion
// also demands success: at these sizes, at most 20 by 20, even a senseless stream gives a picture
// of the declared size.
TEST(DibRle, RandomStreamsStayInsideTheImage)
{
    // Whatever the stream says, decoding ends and writes nowhere but the image (ASan watches).
    std::mt19937 random(1234);
    for (int round = 0; round < 400; ++round) {
        DibFixture s;
        s.width = 1 + int(random() % 20);
        s.height = 1 + int(random() % 20);
        s.compression = 1 + random() % 2;
        s.bitCount = s.compression == 1 ? 8 : 4;
        s.palette = {R, G, B, W};
        s.clrUsed = 4;
        s.bits.resize(1 + random() % 300);
        // About a quarter of the bytes are drawn from 0, 1 and 2, the values that open an escape
        // and select end of line, end of bitmap and delta. Uniform bytes would seldom reach those
        // paths.
        for (auto& b : s.bits)
            b = std::uint8_t(random() % 4 == 0 ? random() % 3 : random());
        const Decoded d = decode(s.dib());
        ASSERT_TRUE(d);
        EXPECT_EQ(d.image.size(), QSize(s.width, s.height));
    }
}

// These files also lack nearly all of their pixels, yet the error must be TooLarge, so the limit
// has to be applied before the check for missing bytes. For the largest width and height together,
// the byte count no longer fits a signed 64-bit number, so the comparison must hold up without
// that product. The smallest case is one pixel wide and, at four bytes a pixel, one row over the
// limit.
TEST(DibSafety, TooLargeIsRefusedBeforeAllocating)
{
    struct Case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        int bitCount;
        std::uint32_t compression;
    };
    // Each would need gigabytes; the file has a handful of bytes.
    const Case cases[] = {
        {"wide", 0x7FFFFFFF, 1, 24, 0},
        {"tall", 1, 0x7FFFFFFF, 1, 0},
        {"both", 0x7FFFFFFF, 0x7FFFFFFF, 32, 0},
        {"top-down", 40000, -40000, 8, 0},
        {"the smallest past the limit", 1, std::int32_t(maxDecodedBytes / 4 + 1), 1, 0},
        {"run-length coded", 60000, 60000, 8, 1},
        {"bit fields", 50000, 50000, 16, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibFixture s;
        s.width = c.width;
        s.height = c.height;
        s.bitCount = c.bitCount;
        s.compression = c.compression;
        if (c.bitCount <= 8)
            s.palette = {R, G};
        s.clrUsed = c.bitCount <= 8 ? 2 : 0;
        if (c.compression == 3)
            s.masks = {0xF800, 0x07E0, 0x001F};
        s.bits = {0, 1, 0, 1};
        const Bytes dib = s.dib();
        const Decoded d = decode(dib);
        EXPECT_EQ(d.error, DecodeError::TooLarge);
        EXPECT_TRUE(d.image.isNull());
        // A probe still tells the size the header declares.
        EXPECT_EQ(probeDib(dib.data(), dib.size()), QSize(c.width, std::abs(c.height)));
    }
}

// A header of a few bytes must not buy a huge image. The one-bit picture takes 256 bytes a row: a
// sixtieth of its data is about 34 rows and passes, a hundredth is about 20 and does not. The
// 1024x1024 picture decodes to only 4 MiB and passes with a single row.
TEST(DibSafety, PicturesFarLargerThanTheirBytesAreRefused)
{
    struct Case {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        int bitCount;
        std::uint32_t compression;
        std::size_t bitBytes;
        std::optional<std::uint32_t> offBits; // the right one if not given
        bool decodes;
    };
    const std::size_t oneBitRows = 2048 / 8 * 2048;
    const Case cases[] = {
        // 57 bytes declaring 3158064x48 at 4 bits, the offset far past the end: 580 MiB of nothing.
        {"offset past the end", 3158064, 48, 4, 0, 3, 0x10000, false},
        {"a few bytes for 580 MiB", 3158064, 48, 4, 0, 3, std::nullopt, false},
        // 2048x2048 at one bit: cut short, it shows as far as it goes.
        {"half the rows", 2048, 2048, 1, 0, oneBitRows / 2, std::nullopt, true},
        {"a sixtieth of the rows", 2048, 2048, 1, 0, oneBitRows / 60, std::nullopt, true},
        {"a hundredth of the rows", 2048, 2048, 1, 0, oneBitRows / 100, std::nullopt, false},
        // Small pictures pass whatever is missing.
        {"one row of 1024x1024", 1024, 1024, 8, 0, 1024, std::nullopt, true},
        // RLE: an end of bitmap alone for 2000x1000 is refused; runs that fill it are not.
        {"RLE end code alone", 2000, 1000, 8, 1, 0, std::nullopt, false},
        {"RLE runs", 2000, 1000, 8, 1, 18 * 1000, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibFixture s;
        s.width = c.width;
        s.height = c.height;
        s.bitCount = c.bitCount;
        s.compression = c.compression;
        s.palette = {R, G};
        s.clrUsed = 2;
        // A row takes 18 bytes: eight runs of 250 make the 2000 pixels, and two more bytes end the
        // line. With bitBytes at 18 * 1000 the loop writes 1000 rows; with 0 it writes none, and
        // only the end code is left.
        if (c.compression == 1) {
            // Rows of eight runs of 250, then the end of the bitmap.
            for (std::size_t at = 0; at < c.bitBytes; at += 18) {
                for (int i = 0; i < 8; ++i)
                    s.bits.insert(s.bits.end(), {250, 1});
                s.bits.insert(s.bits.end(), {0, 0});
            }
            s.bits.insert(s.bits.end(), {0, 1});
        } else {
            // The value of the filler does not matter, as only the outcome and the size are
            // checked below.
            s.bits.assign(c.bitBytes, 0x55);
        }
        const Bytes bmp = s.bmp(c.offBits);
        const Decoded d = decodeBmp(bmp.data(), bmp.size());
        EXPECT_EQ(bool(d), c.decodes) << int(d.error);
        if (!c.decodes)
            EXPECT_EQ(d.error, DecodeError::NotAPicture);
        else
            EXPECT_EQ(d.image.size(), QSize(c.width, c.height));
    }
}

// A pixel counts only when all its bytes are there. The 24-bit data has 13 bytes: 8 for the bottom
// row, 3 for one red pixel and 2 of the next, which stays transparent. The 1-bit row lacks just a
// byte of its padding and still shows both pixels.
TEST(DibSafety, TruncatedBitsDecodeWhatIsPresent)
{
    struct Case {
        const char* name;
        int bitCount;
        Bytes bits;
        std::vector<std::vector<QRgb>> rows; // 2 wide, 3 high, top first
    };
    const Case cases[] = {
        // A full bottom row (8 bytes with padding), one pixel of the middle row, half of the next.
        {"24-bit", 24, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0, 0}, {{T, T}, {R, T}, {B, G}}},
        {"8-bit", 8, {0, 1, 0, 0, 2}, {{T, T}, {B, T}, {R, G}}},
        {"1-bit, bottom row only", 1, {0b01000000, 0, 0}, {{T, T}, {T, T}, {R, G}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DibFixture s;
        s.width = 2;
        s.height = 3;
        s.bitCount = c.bitCount;
        if (c.bitCount <= 8) {
            s.palette = {R, G, B, W};
            s.clrUsed = c.bitCount == 1 ? 2 : 4;
            // The table must be as long as clrUsed says, or the pixels would not start where the
            // header puts them. One bit can address two entries, so the other two are dropped.
            s.palette.resize(s.clrUsed);
        }
        s.bits = c.bits;
        const Decoded d = decode(s.dib());
        ASSERT_TRUE(d) << int(d.error);
        EXPECT_EQ(compareImages(d.image, imageFromRows(c.rows)), "");
        EXPECT_EQ(d.image.format(), QImage::Format_ARGB32);
    }
}

// An offset that points too early is ignored and the pixels are taken from after the colour table;
// one that points past the end is refused. The right offset here is 14 + 40 + 16 = 70, the table
// starts at 54, and 62 falls in the middle of it.
TEST(BmpFile, BitsOffsetIsUsedOnlyWhenPlausible)
{
    const DibFixture s = twoByTwo(40);
    const QImage expected = imageFromRows({{R, G}, {B, W}});
    const std::uint32_t right = std::uint32_t(14 + s.bitsOffset());
    struct Case {
        const char* name;
        std::uint32_t offBits;
    };
    const Case cases[] = {
        {"right", right},
        {"zero", 0},
        {"into the file header", 10},
        {"into the info header", 30},
        // The table's length is given and it fits: the pixels follow it.
        {"at the colour table", 54},
        {"into the colour table", 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bmp = s.bmp(c.offBits);
        const Decoded d = decodeBmp(bmp.data(), bmp.size());
        ASSERT_TRUE(d) << int(d.error);
        EXPECT_EQ(compareImages(d.image, expected), "");
    }
    // A core header's table is 2^bits long, but OS/2 writers often write fewer entries: an
    // offset right after them is believed when the full table would leave the pixels no room
    // (here it would fit in the file, but not with the pixels after it).
    DibFixture shortTable;
    // The header and four three-byte entries put the pixels at 14 + 12 + 12 = 38, and 64 rows of
    // 16 bytes make the file 1062 bytes long. A full table of 768 bytes would end at 794 and leave
    // 268 of the 1024 bytes needed, which is what makes the offset believable.
    shortTable.headerSize = 12;
    shortTable.width = 16;
    shortTable.height = 64;
    shortTable.palette = {R, G, B, W};
    std::vector<std::vector<QRgb>> stripes;
    for (int r = 0; r < shortTable.height; ++r) {
        shortTable.bits.insert(shortTable.bits.end(), 16, std::uint8_t(r % 4));
        // Rows are stored from the bottom up, so each new stripe goes in front of the earlier ones
        // to keep the expected picture top first.
        stripes.insert(stripes.begin(), std::vector<QRgb>(16, shortTable.palette[std::size_t(r % 4)]));
    }

    // The file holds none of the pixels the offset points at, nor, for the last, the table
    // that its header implies.
    DibFixture tinyCore = twoByTwo(12);
    // Four entries make a file of 46 bytes, far less than the 768 that a full table would take.
    // Neither the offset nor the implied table then leads to pixels.
    tinyCore.palette.resize(4);
    for (const DibFixture& f : {s, shortTable, tinyCore}) {
        const std::uint32_t end = std::uint32_t(f.bmp().size());
        // The first offset is just past the last byte, and the largest one would wrap around if a
        // length were added to it in 32 bits. The fixture s does have its pixels right after the
        // table, and is refused all the same.
        for (std::uint32_t offBits : {end, end + 100, 0xFFFFFFFFu}) {
            SCOPED_TRACE(offBits);
            const Bytes bmp = f.bmp(offBits);
            EXPECT_EQ(decodeBmp(bmp.data(), bmp.size()).error, DecodeError::NotAPicture);
        }
    }
    const Bytes os2 = shortTable.bmp();
    const Decoded fromOs2 = decodeBmp(os2.data(), os2.size());
    ASSERT_TRUE(fromOs2) << int(fromOs2.error);
    EXPECT_EQ(compareImages(fromOs2.image, imageFromRows(stripes)), "");

    // A gap between the colour table and the bits: the offset says where they are.
    DibFixture gapped = s;
    // If the offset were ignored, the pixels would be read from the six filler bytes. Index 9 lies
    // past the four-entry palette, so the picture would turn black.
    gapped.bits.insert(gapped.bits.begin(), {9, 9, 9, 9, 9, 9});
    const Bytes bmp = gapped.bmp(right + 6);
    const Decoded d = decodeBmp(bmp.data(), bmp.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(compareImages(d.image, expected), "");
}

TEST(BmpFile, ContainerChecks)
{
    const Bytes good = twoByTwo(40).bmp();
    EXPECT_EQ(probeBmp(good.data(), good.size()), QSize(2, 2));

    Bytes wrongMagic = good;
    wrongMagic[1] = 'X';
    EXPECT_EQ(decodeBmp(wrongMagic.data(), wrongMagic.size()).error, DecodeError::NotAPicture);
    EXPECT_EQ(probeBmp(wrongMagic.data(), wrongMagic.size()), std::nullopt);
    // The lengths leave nothing, the magic alone, the file header alone, and a file header with
    // the first six bytes of the info header.
    for (std::size_t n : {0, 2, 14, 20}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(decodeBmp(good.data(), n).error, DecodeError::NotAPicture);
    }
    // The file header's size field is often wrong and does not matter.
    Bytes wrongSize = good;
    set32(wrongSize, 2, 12345678);
    EXPECT_TRUE(decodeBmp(wrongSize.data(), wrongSize.size()));

    // An OS/2 bitmap array: its first bitmap, offsets counted from the start of the file.
    Bytes array{'B', 'A'};
    put32(array, 14 + std::uint32_t(good.size()));
    put32(array, 0);
    put32(array, 0);
    array.insert(array.end(), good.begin(), good.end());
    // The bitmap's own offset field lies 10 bytes into its file header, which now follows the
    // 14-byte array header. Counted from the start of the file, the pixels are at 14 + 14 + 56 =
    // 84; the old value of 70 would point into the colour table.
    set32(array, 14 + 10, std::uint32_t(14 + 14 + twoByTwo(40).bitsOffset()));
    const Decoded d = decodeBmp(array.data(), array.size());
    ASSERT_TRUE(d);
    EXPECT_EQ(compareImages(d.image, imageFromRows({{R, G}, {B, W}})), "");
}

} // namespace
} // namespace kv::codec::test
