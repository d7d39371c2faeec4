// SPDX-License-Identifier: MIT
// Icons and cursors made here: masks, alpha, which image is chosen, PNG entries, lying directories.
#include "fixtures.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace kv::codec::test {
namespace {


// Builds icon and cursor files in memory and checks what the decoder, the probe and the sniffing
// test make of them. iconDib joins colour rows and mask rows into one DIB, solidIcon fills such a
// DIB with one colour, and entryFor wraps the bytes as a directory entry for iconFile. The tests
// then compare pixels, sizes or error codes, often after overwriting single header or directory
// fields at fixed offsets.
std::size_t stride(int width, int bitCount)
{
    // Rows are padded to whole 32-bit words: 2 pixels at 8 bits give (16 + 31) / 32 * 4 = 4 bytes,
    // and 33 pixels at 1 bit give 8.
    return std::size_t((width * bitCount + 31) / 32 * 4);
}

// An icon's DIB: the header's height counts the colour rows and the mask rows after them.
Bytes iconDib(int width, int height, int bitCount, std::vector<QRgb> palette, Bytes xorBits, Bytes andBits)
{
    DibFixture s;
    s.width = width;
    s.height = 2 * height;
    s.bitCount = bitCount;
    // A palette shorter than the bit depth allows must be counted here, since 0 in this field
    // means a full table and would move the start of the pixels.
    s.clrUsed = std::uint32_t(palette.size());
    s.palette = std::move(palette);
    s.bits = std::move(xorBits);
    s.bits.insert(s.bits.end(), andBits.begin(), andBits.end());
    return s.dib();
}

// One colour all over, nothing masked.
Bytes solidIcon(int width, int height, int bitCount, QRgb colour)
{
    Bytes xorBits(stride(width, bitCount) * std::size_t(height), 0);
    std::vector<QRgb> palette;
    if (bitCount <= 8) {
        // The pixel bytes stay zero, so each pixel is index 0 and a single palette entry colours
        // the whole picture.
        palette = {colour};
    } else {
        const std::size_t bytes = std::size_t(bitCount / 8);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // At 32 bits the fourth byte of each pixel stays 0. The picture is still opaque,
                // because an alpha channel that is zero throughout leaves the decision to the
                // mask.
                std::uint8_t* p = xorBits.data() + std::size_t(y) * stride(width, bitCount) + std::size_t(x) * bytes;
                p[0] = std::uint8_t(qBlue(colour));
                p[1] = std::uint8_t(qGreen(colour));
                p[2] = std::uint8_t(qRed(colour));
            }
        }
    }
    return iconDib(width, height, bitCount, palette, xorBits, Bytes(stride(width, 1) * std::size_t(height), 0));
}

// The directory has one byte for each side, so 256 is written as 0. A test that wants a false
// length in the directory sets storedBytes on the result.
IconImage entryFor(int width, int height, int bitCount, Bytes data)
{
    return IconImage{width == 256 ? 0 : width, height == 256 ? 0 : height, bitCount, std::move(data), {}, {}};
}

Bytes pngBytes(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(out.begin(), out.end());
}

Decoded decodeIconBytes(const Bytes& b)
{
    return decodeIcon(b.data(), b.size());
}

// Each row fills four bytes, so two padding bytes follow a pair of indices and three follow a mask
// byte. The highest mask bit belongs to the leftmost pixel.
TEST(IconMask, SetBitsAreTransparent)
{
    // Colour rows bottom-up: blue, white / red, green. Mask: bottom row's right, top row's left.
    const Bytes dib = iconDib(2, 2, 8, {R, G, B, W}, {2, 3, 0, 0, 0, 1, 0, 0},
                              {0b01000000, 0, 0, 0, 0b10000000, 0, 0, 0});
    const Bytes file = iconFile({entryFor(2, 2, 8, dib)});
    const Decoded d = decodeIconBytes(file);
    ASSERT_TRUE(d) << int(d.error);
    EXPECT_EQ(d.image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(compareImages(d.image, imageFromRows({{T, G}, {B, T}})), "");
}

TEST(IconMask, ThirtyTwoBitAlphaWinsOverTheMask)
{
    struct Case {
        const char* name;
        Bytes pixels; // two BGRA pixels
        std::vector<QRgb> expected;
    };
    const Case cases[] = {
        {"real alpha: the mask is ignored", {0, 0, 0xFF, 0x80, 0, 0xFF, 0, 0xFF}, {qRgba(255, 0, 0, 128), G}},
        {"all-zero alpha: opaque, the mask decides", {0, 0, 0xFF, 0, 0, 0xFF, 0, 0}, {R, T}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mask hides the second pixel. With real alpha that pixel must still come out green;
        // with zero alpha it must vanish while the first turns opaque red.
        const Bytes dib = iconDib(2, 1, 32, {}, c.pixels, {0b01000000, 0, 0, 0});
        const Decoded d = decodeIconBytes(iconFile({entryFor(2, 1, 32, dib)}));
        ASSERT_TRUE(d) << int(d.error);
        EXPECT_EQ(compareImages(d.image, imageFromRows({c.expected})), "");
    }
}

TEST(IconMask, BitFieldsWithoutAlphaTakeTheMask)
{
    DibFixture s;
    s.width = 2;
    // One colour row plus one mask row, so the entry below says 2x1. The DIB is built by hand
    // because iconDib sets neither compression nor channel masks.
    s.height = 2;
    s.bitCount = 32;
    s.compression = 3;
    // Red, green and blue only: with no alpha mask, the 0xFF in each pixel's fourth byte carries
    // no meaning and the AND mask alone hides the first pixel.
    s.masks = {0xFF0000, 0xFF00, 0xFF};
    s.bits = {0, 0, 0xFF, 0xFF, 0, 0xFF, 0, 0xFF, 0b10000000, 0, 0, 0};
    const Decoded d = decodeIconBytes(iconFile({entryFor(2, 1, 32, s.dib())}));
    ASSERT_TRUE(d) << int(d.error);
    EXPECT_EQ(compareImages(d.image, imageFromRows({{T, G}})), "");
}

TEST(IconChoice, NearestThirtyTwoThenMostColours)
{
    struct Size {
        int width;
        int height;
        int bitCount;
    };
    struct Case {
        const char* name;
        std::vector<Size> entries;
        std::size_t chosen;
    };
    const Case cases[] = {
        {"32x32 with the most colours", {{16, 16, 8}, {32, 32, 4}, {32, 32, 8}, {48, 48, 32}}, 2},
        {"nearest size wins over colours", {{16, 16, 32}, {24, 24, 8}, {64, 64, 32}}, 1},
        {"256 is stored as 0", {{256, 256, 32}, {48, 48, 8}}, 1},
        {"24-bit beats 1-bit", {{32, 32, 1}, {32, 32, 24}}, 1},
        {"the first of equals", {{32, 32, 8}, {32, 32, 8}}, 0},
        {"a single entry", {{256, 256, 32}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<IconImage> images;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const Size& s = c.entries[i];
            // The red value tells which entry was decoded: index 0 gives 10, index 2 gives 50.
            // Size alone could not separate entries that are all 32x32.
            images.push_back(entryFor(s.width, s.height, s.bitCount,
                                      solidIcon(s.width, s.height, s.bitCount, qRgb(int(10 + 20 * i), 0, 0))));
        }
        const Bytes file = iconFile(images);
        const Decoded d = decodeIconBytes(file);
        ASSERT_TRUE(d) << int(d.error);
        const Size& want = c.entries[c.chosen];
        EXPECT_EQ(d.image.size(), QSize(want.width, want.height));
        EXPECT_EQ(d.image.pixel(0, 0), qRgb(int(10 + 20 * c.chosen), 0, 0));
        // The probe has to settle on the same entry as the decoder, or a caller would be told a
        // size that the picture does not have.
        EXPECT_EQ(probeIcon(file.data(), file.size()), QSize(want.width, want.height));
    }
}

TEST(IconChoice, BrokenBestEntryFallsBackToTheNext)
{
    struct Case {
        const char* name;
        // Offsets into the DIB header: 0 is its size, 4 the width, 14 the bit count, 16 the
        // compression.
        void (*spoil)(Bytes& dib);
    };
    // All spoil a DIB made by solidIcon (40-byte header).
    const Case cases[] = {
        {"bit count 48", [](Bytes& d) { d[14] = 48; }},
        {"RLE8 is not for icons", [](Bytes& d) { set32(d, 16, 1); }},
        {"compression 512", [](Bytes& d) { set32(d, 16, 512); }},
        {"zero width", [](Bytes& d) { set32(d, 4, 0); }},
        {"header size 5", [](Bytes& d) { set32(d, 0, 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes broken = solidIcon(32, 32, 8, R);
        c.spoil(broken);
        // Alone, the spoilt entry must fail. That shows the damage is fatal, so the success below
        // can come only from the 16x16 entry.
        const Bytes alone = iconFile({entryFor(32, 32, 8, broken)});
        EXPECT_EQ(decodeIconBytes(alone).error, DecodeError::NotAPicture);

        const Bytes file = iconFile({entryFor(32, 32, 8, broken), entryFor(16, 16, 8, solidIcon(16, 16, 8, G))});
        const Decoded d = decodeIconBytes(file);
        ASSERT_TRUE(d) << int(d.error);
        EXPECT_EQ(d.image.size(), QSize(16, 16));
        EXPECT_EQ(d.image.pixel(0, 0), G);
    }

    // Too large to decode is reported as such.
    Bytes huge = solidIcon(2, 2, 8, R);
    // Offset 4 is the width. The value is still positive as a signed 32-bit number, so it counts
    // as a size too large and not as a malformed header.
    set32(huge, 4, 0x7FFFFFF0);
    EXPECT_EQ(decodeIconBytes(iconFile({entryFor(32, 32, 8, huge)})).error, DecodeError::TooLarge);
}

TEST(IconPng, EntriesDecodeEvenWhenTheDirectoryUnderstatesTheirSize)
{
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    picture.setPixel(0, 0, R);
    picture.setPixel(2, 1, qRgba(0, 0, 255, 100));
    const Bytes png = pngBytes(picture);
    // Keeps the fixed length of 30 below the real one, so that it does understate the entry.
    ASSERT_GT(png.size(), 40u);
    // The true length, then one without the closing 12-byte IEND chunk, then one that stops inside
    // the first chunk, which ends at byte 33 (8 of signature, 25 of IHDR).
    for (std::uint32_t stored : {std::uint32_t(png.size()), std::uint32_t(png.size() - 12), 30u}) {
        SCOPED_TRACE(stored);
        IconImage entry = entryFor(3, 2, 32, png);
        entry.storedBytes = stored;
        // Another image after the PNG, farther from 32x32 so not the one chosen.
        const Bytes file = iconFile({entry, entryFor(1, 1, 8, solidIcon(1, 1, 8, G))});
        const Decoded d = decodeIconBytes(file);
        ASSERT_TRUE(d) << int(d.error);
        EXPECT_EQ(compareImages(d.image, picture), "");
        EXPECT_EQ(probeIcon(file.data(), file.size()), QSize(3, 2));
    }
}

TEST(IconDirectory, DibEntriesAreReadAsFarAsTheirHeaderSays)
{
    // A 1x4 cursor: red and blue rows, the top one masked out. Directories that count only the
    // header, or stop inside the mask, still give the whole picture.
    const Bytes dib = iconDib(1, 4, 1, {R, B}, {0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0},
                              {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0});
    const QImage expected = imageFromRows({{T}, {R}, {B}, {R}});
    // The DIB has 80 bytes: 40 of header, 8 of palette, 16 of colour rows and 16 of mask. So 48
    // ends where the pixels begin, and 76 loses the last mask row, the very one that hides the top
    // pixel.
    for (std::uint32_t stored : {std::uint32_t(dib.size()), 40u, 48u, std::uint32_t(dib.size() - 4)}) {
        SCOPED_TRACE(stored);
        IconImage entry = entryFor(1, 4, 1, dib);
        entry.storedBytes = stored;
        const Bytes file = iconFile({entry}, 2);
        const Decoded d = decodeIconBytes(file);
        ASSERT_TRUE(d) << int(d.error);
        EXPECT_EQ(compareImages(d.image, expected), "");
        EXPECT_EQ(probeIcon(file.data(), file.size()), QSize(1, 4));
    }
}

TEST(IconDirectory, LyingDirectoriesAreRefused)
{
    const Bytes good = iconFile({entryFor(2, 2, 8, solidIcon(2, 2, 8, R))});
    // The unspoilt file must decode, or the refusals below would prove nothing.
    ASSERT_TRUE(decodeIconBytes(good));
    struct Case {
        const char* name;
        // The file header takes 6 bytes: reserved at 0, type at 2, count at 4. In the first entry
        // the length is at 6 + 8 and the offset at 6 + 12. A length that is too small is tolerated
        // elsewhere, but one reaching past the end is refused; 0xFFFFFFFF added to the offset 22
        // would wrap to 21 in 32 bits.
        void (*spoil)(Bytes& file);
    };
    const Case cases[] = {
        {"count 0", [](Bytes& f) { f[4] = 0; }},
        {"reserved not 0", [](Bytes& f) { f[0] = 1; }},
        {"type 3", [](Bytes& f) { f[2] = 3; }},
        {"more entries than the file holds", [](Bytes& f) { f[4] = 200; }},
        {"offset past the end", [](Bytes& f) { set32(f, 6 + 12, std::uint32_t(f.size()) + 1); }},
        {"offset far past the end", [](Bytes& f) { set32(f, 6 + 12, 0xFFFFFFF0); }},
        {"offset inside the directory", [](Bytes& f) { set32(f, 6 + 12, 6); }},
        {"bytes past the end", [](Bytes& f) { set32(f, 6 + 8, std::uint32_t(f.size())); }},
        {"bytes overflowing", [](Bytes& f) { set32(f, 6 + 8, 0xFFFFFFFF); }},
        {"zero bytes", [](Bytes& f) { set32(f, 6 + 8, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        c.spoil(file);
        EXPECT_EQ(decodeIconBytes(file).error, DecodeError::NotAPicture);
        EXPECT_EQ(probeIcon(file.data(), file.size()), std::nullopt);
    }
    // Cut anywhere: refused or decoded, never read past the end (ASan watches).
    for (std::size_t n = 0; n < good.size(); ++n) {
        // Each cut is a copy of its own, so a read beyond n leaves the buffer instead of landing
        // unnoticed in the rest of the good file.
        const Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        (void)decodeIconBytes(cut);
        (void)probeIcon(cut.data(), cut.size());
        (void)looksLikeIcon(cut.data(), cut.size());
    }
}

TEST(IconDirectory, ProbeGivesTheImagesOwnSize)
{
    // The entry says 32x32; the image is 20x12.
    const Bytes file = iconFile({entryFor(32, 32, 8, solidIcon(20, 12, 8, B))});
    // The DIB's height field holds 24, colour and mask rows together, so the probe must halve it
    // to report 12.
    EXPECT_EQ(probeIcon(file.data(), file.size()), QSize(20, 12));
    const Decoded d = decodeIconBytes(file);
    ASSERT_TRUE(d);
    EXPECT_EQ(d.image.size(), QSize(20, 12));
}

TEST(IconDirectory, LooksLikeIcon)
{
    const Bytes icon = iconFile({entryFor(2, 2, 8, solidIcon(2, 2, 8, R))});
    EXPECT_TRUE(looksLikeIcon(icon.data(), icon.size()));
    const Bytes cursor = iconFile({entryFor(2, 2, 8, solidIcon(2, 2, 8, R))}, 2);
    EXPECT_TRUE(looksLikeIcon(cursor.data(), cursor.size()));
    EXPECT_TRUE(decodeIconBytes(cursor));
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::red);
    // An entry may hold a whole PNG in place of a DIB, and the check has to accept that form too.
    const Bytes pngIcon = iconFile({entryFor(1, 1, 32, pngBytes(one))});
    EXPECT_TRUE(looksLikeIcon(pngIcon.data(), pngIcon.size()));

    DibFixture s;
    s.palette = {R};
    s.bits = {0, 0, 0, 0};
    const Bytes bmp = s.bmp();
    EXPECT_FALSE(looksLikeIcon(bmp.data(), bmp.size()));
    const Bytes png = pngBytes(one);
    EXPECT_FALSE(looksLikeIcon(png.data(), png.size()));
    EXPECT_FALSE(looksLikeIcon(nullptr, 0));
    Bytes noEntries = icon;
    noEntries[4] = 0;
    EXPECT_FALSE(looksLikeIcon(noEntries.data(), noEntries.size()));
    Bytes notAnImage = icon;
    // With one entry the directory ends at 6 + 16 = 22, where the image starts, so this overwrites
    // the DIB's header size.
    set32(notAnImage, 22, 0x12345678); // the first image is neither a DIB nor a PNG
    EXPECT_FALSE(looksLikeIcon(notAnImage.data(), notAnImage.size()));
}

} // namespace
} // namespace kv::codec::test
