// SPDX-License-Identifier: MIT
// The first frame of GIFs written here with giflib's encoder, or by hand where the bytes are
// ones no encoder writes.
#include "codec/gif.h"
#include "fixtures.h"

#include <gif_lib.h>

#include <gtest/gtest.h>

namespace kv::codec::test {
namespace {

// Pads the global table to eight entries, since GifMakeMapObject accepts only power-of-two counts.
constexpr QRgb K = 0xFF000000;
// Global table: 0 black, 1 white, 2 red, 3 green, 4 blue; the rest black.
const std::vector<QRgb> palette = { K, W, R, G, B, K, K, K };

// One image block and, optionally, the graphic control extension before it. solid() and the tests
// fill it by position, so the order of the first five fields matters. pixels must hold width *
// height indices.
struct Block {
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<int> pixels; // indices, row by row
    // In hundredths of a second. Zero still writes an extension; transparent and disposal reach
    // the file only through that extension, so they have no effect while this is negative.
    int delay = -1;          // no graphic control extension when negative
    int transparent = -1;
    // As stored in GIF: 2 clears the block's area to the background, 3 restores what was there
    // before.
    int disposal = 0;
    bool interlaced = false;
    // The count must be a power of two, as for the global table.
    std::vector<QRgb> colours; // a local table when given
};

// The caller owns the returned map and frees it with GifFreeMapObject. Alpha is dropped, as GIF
// tables hold only RGB.
ColorMapObject* mapOf(const std::vector<QRgb>& colours)
{
    std::vector<GifColorType> entries;
    for (QRgb c : colours)
        entries.push_back({ GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c)) });
    return GifMakeMapObject(int(entries.size()), entries.data());
}

// giflib's output callback. UserData is the pointer handed to EGifOpen, and returning anything but
// count would be taken as a failed write.
int writeOut(GifFileType* gif, const GifByteType* data, int count)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

// A GIF89a of the given logical screen (background index 1, white, which must never show).
Bytes gifFile(int width, int height, const std::vector<Block>& blocks)
{
    // giflib writes through a pointer to this vector, so it has to outlive gif.
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeOut, &error);
    EXPECT_NE(gif, nullptr);
    // Has to come before the screen descriptor, because that call writes the version signature.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = mapOf(palette);
    // giflib keeps its own copy of the table, which is why global can be freed straight after.
    EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 1, global), GIF_OK);
    GifFreeMapObject(global);
    for (const Block& b : blocks) {
        if (b.delay >= 0) {
            GraphicsControlBlock control { b.disposal, false, b.delay, b.transparent };
            GifByteType extension[4];
            EGifGCBToExtension(&control, extension);
            // An extension applies to the next image, so it is written just before that image's
            // descriptor.
            EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension), GIF_OK);
        }
        // A null map means no local table, and GifFreeMapObject accepts null.
        ColorMapObject* local = b.colours.empty() ? nullptr : mapOf(b.colours);
        EXPECT_EQ(EGifPutImageDesc(gif, b.left, b.top, b.width, b.height, b.interlaced, local), GIF_OK);
        GifFreeMapObject(local);
        std::vector<int> rows;
        // The interlace flag does not make giflib reorder rows, so they are put in stored order
        // here. For height 9 the passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7.
        for (int pass = 0; pass < (b.interlaced ? 4 : 1); ++pass) {
            static constexpr int starts[] = { 0, 4, 2, 1 }, steps[] = { 8, 8, 4, 2 };
            for (int y = b.interlaced ? starts[pass] : 0; y < b.height; y += b.interlaced ? steps[pass] : 1)
                rows.push_back(y);
        }
        for (int y : rows) {
            std::vector<GifPixelType> line;
            for (int x = 0; x < b.width; ++x)
                line.push_back(GifPixelType(b.pixels[std::size_t(y * b.width + x)]));
            EXPECT_EQ(EGifPutLine(gif, line.data(), b.width), GIF_OK);
        }
    }
    // Closing writes the trailer and frees gif; out is complete only after this.
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    return out;
}

Block solid(int left, int top, int width, int height, int index)
{
    return { left, top, width, height, std::vector<int>(std::size_t(width * height), index) };
}

Block timed(Block b, int delay, int transparent = -1, int disposal = 0)
{
    b.delay = delay;
    b.transparent = transparent;
    b.disposal = disposal;
    return b;
}

Decoded decodeBytes(const Bytes& b) { return decodeGif(b.data(), b.size()); }

TEST(GifFrame, TheFirstFrameIsComposedOnATransparentScreen)
{
    // Nine rows give every pass at least one row and the first pass two. Left in stored order, row
    // 1 would come out red instead of green.
    Block interlaced { 0, 0, 1, 9, { 2, 3, 4, 1, 2, 3, 4, 1, 2 } };
    interlaced.interlaced = true;
    // Index 1 is blue here but white in the global table, so the pixel shows which table was used.
    Block local = solid(0, 0, 1, 1, 1);
    local.colours = { K, B };
    struct Case {
        const char* name;
        QSize screen;
        std::vector<Block> blocks;
        std::vector<std::vector<QRgb>> expected;
    };
    // Example for the transparent colours: the first block paints R R R; the second skips index 4,
    // giving G R R; the third skips index 3, giving W R B. In the 0 by 0 case the extent counts
    // the image's offset: left 1 plus width 1 makes a screen 2 wide.
    const Case cases[] = {
        { "an image inside the screen leaves the rest transparent, not the background colour", { 3, 3 },
            { solid(1, 1, 1, 1, 2) }, { { T, T, T }, { T, R, T }, { T, T, T } } },
        { "an image that runs off the screen is clipped", { 2, 3 }, { solid(1, 0, 2, 2, 2), solid(1, 2, 2, 2, 3) },
            { { T, R }, { T, R }, { T, G } } },
        { "an image wholly off the screen leaves it blank", { 2, 2 }, { solid(2, 2, 2, 2, 2) }, { { T, T }, { T, T } } },
        { "image blocks without a delay make one frame", { 2, 2 },
            { solid(0, 0, 1, 1, 2), solid(1, 0, 1, 1, 3), timed(solid(0, 1, 1, 1, 4), 0), solid(1, 1, 1, 1, 1) },
            { { R, G }, { B, W } } },
        { "the frame ends with the first block that has a delay", { 2, 2 },
            { solid(0, 0, 1, 1, 2), timed(solid(1, 0, 1, 1, 3), 10), solid(0, 1, 1, 1, 4) }, { { R, G }, { T, T } } },
        { "each block has its own transparent colour", { 3, 1 },
            { timed(solid(0, 0, 3, 1, 2), 0, 3), timed({ 0, 0, 3, 1, { 3, 4, 2 } }, 0, 4), timed({ 0, 0, 3, 1, { 1, 3, 4 } }, 5, 3) },
            { { W, R, B } } },
        { "a block disposed to the background leaves a hole", { 2, 1 },
            { timed(solid(0, 0, 2, 1, 2), 0, -1, 2), timed(solid(1, 0, 1, 1, 3), 10) }, { { T, G } } },
        { "a block disposed to the previous state is undone", { 2, 1 },
            { solid(0, 0, 2, 1, 2), timed(solid(0, 0, 1, 1, 3), 0, -1, 3), timed(solid(1, 0, 1, 1, 4), 5) }, { { R, B } } },
        { "interlaced rows land in their places", { 1, 9 }, { interlaced }, { { R }, { G }, { B }, { W }, { R }, { G }, { B }, { W }, { R } } },
        { "a local colour table goes before the global one", { 1, 1 }, { local }, { { B } } },
        { "a screen of 0 by 0 takes the first image's extent", { 0, 0 }, { solid(1, 0, 1, 2, 2) }, { { T, R }, { T, R } } },
        { "a file without image blocks is a blank screen", { 3, 2 }, {}, { { T, T, T }, { T, T, T } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decodeBytes(gifFile(c.screen.width(), c.screen.height(), c.blocks));
        ASSERT_TRUE(d) << int(d.error);
        EXPECT_EQ(compareImages(d.image, imageFromRows(c.expected)), "");
    }
}

TEST(GifFrame, OnlyAFrameWithHolesKeepsAnAlphaChannel)
{
    // The two blocks cover the whole screen. The second names index 0 as transparent but has no
    // such pixel, so declaring a transparent colour must not by itself bring in alpha.
    const Decoded opaque = decodeBytes(gifFile(2, 1, { solid(0, 0, 1, 1, 2), timed(solid(1, 0, 1, 1, 3), 0, 0) }));
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque.image.format(), QImage::Format_RGB32);
    // Here the painted index is the transparent one, so nothing is drawn. The pixel is compared
    // directly because compareImages ignores the colour of transparent pixels.
    const Decoded holed = decodeBytes(gifFile(2, 1, { timed(solid(0, 0, 2, 1, 2), 0, 2) }));
    ASSERT_TRUE(holed);
    EXPECT_TRUE(holed.image.hasAlphaChannel());
    EXPECT_EQ(holed.image.pixel(0, 0), T);
}

// Hand-made bytes: a 3 by 2 screen with a four-colour table, then what follows.
Bytes screenThen(const Bytes& rest, int width = 3, int height = 2)
{
    Bytes b = { 'G', 'I', 'F', '8', '9', 'a' };
    put16(b, std::uint32_t(width));
    put16(b, std::uint32_t(height));
    // 0x81 flags a global table of 2^(1+1) = 4 entries; background index 1 and a zero aspect byte
    // follow. The entries are black, white, red and green, matching indices 0 to 3 of palette.
    for (std::uint8_t v : { 0x81, 1, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0 })
        b.push_back(v);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// An image at 0, 0; the closing zero byte means no local table and no interlacing.
Bytes descriptor(int width, int height)
{
    Bytes b = { ',', 0, 0, 0, 0 };
    put16(b, std::uint32_t(width));
    put16(b, std::uint32_t(height));
    b.push_back(0);
    return b;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Code size 2: clear (4), then the 3-bit codes given, in one sub-block.
Bytes lzw(std::initializer_list<int> codes, int codeSize = 2)
{
    // Codes are packed lowest bits first: { 4, 5 } becomes 4 | 5 << 3 = 0x2C. The width stays at
    // codeSize + 1 bits, so only sequences too short to make a decoder widen its codes read back
    // as given.
    Bytes packed;
    std::uint32_t acc = 0;
    int bits = 0;
    for (int code : codes) {
        acc |= std::uint32_t(code) << bits;
        bits += codeSize + 1;
        while (bits >= 8) {
            packed.push_back(std::uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits)
        packed.push_back(std::uint8_t(acc));
    // The sub-block length is one byte, so packed may hold at most 255 bytes. The zero appended
    // last ends the image data.
    Bytes b = { std::uint8_t(codeSize), std::uint8_t(packed.size()) };
    return b + packed + Bytes { 0 };
}

TEST(GifFrame, EmptyImagesGiveABlankScreen)
{
    // Clear, then the end code 5: a valid stream without pixels.
    const Bytes empty = lzw({ 4, 5 });
    const std::pair<const char*, Bytes> cases[] = {
        { "zero width", screenThen(descriptor(0, 2) + empty + Bytes { ';' }) },
        { "zero height", screenThen(descriptor(3, 0) + empty + Bytes { ';' }) },
        { "zero size", screenThen(descriptor(0, 0) + empty + Bytes { ';' }) },
        { "zero size, then a pixel", screenThen(descriptor(0, 0) + empty + descriptor(1, 1) + lzw({ 4, 2, 5 }) + Bytes { ';' }) },
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const Decoded d = decodeBytes(bytes);
        ASSERT_TRUE(d) << int(d.error);
        // The expectation hangs on the case's name: only one containing "pixel" expects red at the
        // top left.
        const bool pixel = std::string(name).find("pixel") != std::string::npos;
        EXPECT_EQ(compareImages(d.image, imageFromRows({ { pixel ? R : T, T, T }, { T, T, T } })), "");
    }
}

TEST(GifFrame, BrokenDataKeepsWhatDecodedAndRefusesWhenNothingDid)
{
    // Three pixels of row 0 decode, then the data stops: row 1 stays transparent.
    const Decoded cut = decodeBytes(screenThen(descriptor(3, 2) + lzw({ 4, 2, 3, 1 }) + Bytes { ';' }));
    ASSERT_TRUE(cut) << int(cut.error);
    EXPECT_EQ(compareImages(cut.image, imageFromRows({ { R, G, W }, { T, T, T } })), "");

    Bytes cutTable = screenThen({});
    // The header takes 13 bytes and the table 12, so 20 leaves the table 5 bytes short.
    cutTable.resize(20);
    // Right after a clear only 0 to 3 are pixel codes, so 7 refers to an entry not yet made. { 4,
    // 2 } yields one pixel of a three-pixel row, unlike the full row kept above.
    const std::pair<const char*, Bytes> refused[] = {
        { "a code past the table", screenThen(descriptor(3, 2) + lzw({ 4, 7, 7, 7, 5 }) + Bytes { ';' }) },
        { "cut inside the first row", screenThen(descriptor(3, 2) + lzw({ 4, 2 })) },
        { "cut before the first image", screenThen({}) },
        { "cut inside the screen's colour table", cutTable },
        { "an LZW code size of 12", screenThen(descriptor(3, 2) + Bytes { 12, 2, 0xFF, 0xFF, 0, ';' }) },
        { "no GIF signature", Bytes { 'G', 'I', 'F', '9', '0', 'a', 1, 0, 1, 0, 0, 0, 0, ';' } },
    };
    for (const auto& [name, bytes] : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decodeBytes(bytes).error, DecodeError::NotAPicture);
    }
}

TEST(GifFrame, AScreenTooLargeIsRefusedBeforeAllocation)
{
    // 32768 x 16384 x 4 bytes is past the limit; nothing in the file draws on it.
    const Decoded d = decodeBytes(screenThen(Bytes { ';' }, 32768, 16384));
    EXPECT_EQ(d.error, DecodeError::TooLarge);
    // The widest screen a 16-bit field can hold needs only 65535 x 4 = 262140 bytes, so a large
    // width alone must not be refused.
    const Decoded wide = decodeBytes(screenThen(Bytes { ';' }, 65535, 1));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide.image.size(), QSize(65535, 1));
}

} // namespace
} // namespace kv::codec::test
