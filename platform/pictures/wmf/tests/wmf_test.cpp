// SPDX-License-Identifier: MIT
// The metafile player, checked on the pixels it draws: fixtures are built here record by
// record; the shared corpus is read in place.
#include "codec/codec.h"
#include "wmf/wmf_text.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Emits a metafile one record at a time.
class WmfWriter {
public:
    // A placeable file with the given box and units per inch.
    static WmfWriter placeable(int left, int top, int right, int bottom, int inch)
    {
        // Byte offsets matter to the tests that patch a finished file: key at 0, handle at 4, box
        // at 6 to 13, units per inch at 14, reserved at 16, checksum at 20. The ordinary header
        // follows at 22.
        WmfWriter w;
        w.u32(0x9AC6CDD7u);
        w.u16(0);
        for (int v : {left, top, right, bottom})
            w.u16(std::uint16_t(v));
        w.u16(std::uint16_t(inch));
        w.u32(0);
        // The checksum is the XOR of the ten 16-bit words before it, that is bytes 0 to 19 read
        // low byte first. It must be taken here, before its own word is appended at offset 20.
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < 20; i += 2)
            sum ^= std::uint16_t(w.m_bytes[i] | (w.m_bytes[i + 1] << 8));
        w.u16(sum);
        // The type word lands at byte 22 and the header size at byte 24 of a placeable file. In a
        // plain file the same fields sit at 0 and 2, and the version at 4.
        w.header();
        return w;
    }
    // A file with no placeable header.
    static WmfWriter plain()
    {
        WmfWriter w;
        w.header();
        return w;
    }

    WmfWriter& rec(std::uint16_t func, std::initializer_list<int> words)
    {
        // A record's size counts 16-bit words and includes its own two size words and the function
        // word. A rectangle with four parameters therefore says 3 + 4 = 7.
        u32(std::uint32_t(3 + words.size()));
        u16(func);
        for (int v : words)
            u16(std::uint16_t(v));
        return *this;
    }
    // A record whose parameters are given as bytes (padded to a whole word).
    WmfWriter& recBytes(std::uint16_t func, Bytes params)
    {
        // Sizes can only be given in whole words, so an odd byte count gets a zero byte. Five
        // bytes become six and the record says 3 + 3 = 6 words.
        if (params.size() % 2)
            params.push_back(0);
        u32(std::uint32_t(3 + params.size() / 2));
        u16(func);
        m_bytes.insert(m_bytes.end(), params.begin(), params.end());
        return *this;
    }
    // A record header that claims sizeWords, followed by whatever bytes are given.
    WmfWriter& lying(std::uint32_t sizeWords, std::uint16_t func, const Bytes& params = {})
    {
        // The size is written as claimed, neither derived from the parameters nor checked against
        // them, and the bytes are not padded. Framing tests use this where rec() and recBytes()
        // would produce a true size.
        u32(sizeWords);
        u16(func);
        m_bytes.insert(m_bytes.end(), params.begin(), params.end());
        return *this;
    }

    // Records in the order their parameters are stored.
    WmfWriter& windowOrg(int x, int y) { return rec(0x020B, {y, x}); }
    WmfWriter& windowExt(int x, int y) { return rec(0x020C, {y, x}); }
    WmfWriter& mapMode(int mode) { return rec(0x0103, {mode}); }
    // The width is a point, so its unused y follows as 0. The colour takes two words: for pure
    // red, rg() gives 0x00FF and b() gives 0.
    WmfWriter& pen(int style, int width, QRgb c) { return rec(0x02FA, {style, width, 0, rg(c), b(c)}); }
    WmfWriter& brush(int style, QRgb c, int hatch = 0) { return rec(0x02FC, {style, rg(c), b(c), hatch}); }
    // The record is five words (height, width, escapement, orientation, weight), then eight single
    // bytes of which the fourth is the charset, then the face name with its closing zero.
    // Escapement and orientation get the same value, in tenths of a degree.
    WmfWriter& font(int height, const char* face, int charset = 0, int escapement = 0, int weight = 400)
    {
        Bytes p;
        for (int v : {height, 0, escapement, escapement, weight}) {
            p.push_back(std::uint8_t(v));
            p.push_back(std::uint8_t(v >> 8));
        }
        for (int v : {0, 0, 0, charset, 0, 0, 0, 0})
            p.push_back(std::uint8_t(v));
        for (const char* c = face; *c; ++c)
            p.push_back(std::uint8_t(*c));
        p.push_back(0);
        return recBytes(0x02FB, p);
    }
    // The index is a slot in the player's object table. Pens, brushes and fonts share one
    // numbering in order of creation, so tests count their create calls to know which index to
    // pass.
    WmfWriter& select(int index) { return rec(0x012D, {index}); }
    WmfWriter& remove(int index) { return rec(0x01F0, {index}); }
    // Callers pass left, top, right, bottom, while the record stores the four in reverse. The same
    // reversal holds for ellipses, and for the clip and pie records that tests spell out by hand.
    WmfWriter& rectangle(int l, int t, int r, int bt) { return rec(0x041B, {bt, r, t, l}); }
    WmfWriter& ellipse(int l, int t, int r, int bt) { return rec(0x0418, {bt, r, t, l}); }
    WmfWriter& textColour(QRgb c) { return rec(0x0209, {rg(c), b(c)}); }
    WmfWriter& bkMode(int mode) { return rec(0x0102, {mode}); }
    WmfWriter& textAlign(int align) { return rec(0x012E, {align}); }
    // The length word holds the true byte count, without padding. An odd string still gets a
    // filler byte, because y and x follow it and must start on a word boundary: "W" is stored as
    // 1, 'W', 0, y, x.
    WmfWriter& textOut(int x, int y, const std::string& s)
    {
        Bytes p{std::uint8_t(s.size()), std::uint8_t(s.size() >> 8)};
        p.insert(p.end(), s.begin(), s.end());
        if (s.size() % 2)
            p.push_back(0);
        for (int v : {y, x}) {
            p.push_back(std::uint8_t(v));
            p.push_back(std::uint8_t(v >> 8));
        }
        return recBytes(0x0521, p);
    }
    WmfWriter& saveDc() { return rec(0x001E, {}); }
    WmfWriter& restoreDc(int n) { return rec(0x0127, {n}); }

    // The end record is three words long with function 0. It goes onto a copy, so the writer
    // itself stays open for more records, and passing false gives a file that simply stops after
    // its last record.
    Bytes bytes(bool withEof = true) const
    {
        Bytes out = m_bytes;
        if (withEof) {
            for (std::uint8_t v : {3, 0, 0, 0, 0, 0})
                out.push_back(v);
        }
        return out;
    }

    // The low word of a stored colour has red in its low byte and green in its high byte; blue
    // goes alone in the next word. Pure green becomes 0xFF00 followed by 0.
    static int rg(QRgb c) { return qRed(c) | (qGreen(c) << 8); }
    static int b(QRgb c) { return qBlue(c); }

private:
    // Appends the 18-byte standard header: type 1, a header size of 9 words, version 0x0300, then
    // total size, object count, largest record and a zero word. The object count says 16 whatever
    // the test goes on to create.
    void header()
    {
        for (int v : {1, 9, 0x0300})
            u16(std::uint16_t(v));
        u32(0); // size: left for the reader to ignore
        u16(16);
        u32(0);
        u16(0);
    }
    void u16(std::uint16_t v)
    {
        m_bytes.push_back(std::uint8_t(v));
        m_bytes.push_back(std::uint8_t(v >> 8));
    }
    // Low word first, and u16 puts the low byte first, so the value ends up fully little-endian:
    // 0x9AC6CDD7 is stored as D7 CD C6 9A.
    void u32(std::uint32_t v)
    {
        u16(std::uint16_t(v));
        u16(std::uint16_t(v >> 16));
    }
    Bytes m_bytes;
};

// A 100 by 100 unit picture at 96 per inch: one unit is one pixel at its own size.
WmfWriter square()
{
    // The box gives 100 units / 96 per inch × 96 pixels = 100 pixels. Coordinates in the tests can
    // therefore be read directly as pixels as long as the target is 100 by 100 and no record
    // changes the mapping.
    return WmfWriter::placeable(0, 0, 100, 100, 96);
}

// Plays a file over a filled background, with the whole image as its target. A size other than 100
// by 100 scales the square() fixtures, and pixels that no record touches keep the background
// colour.
QImage render(const Bytes& wmf, QSize size = QSize(100, 100), QRgb background = 0xFFFFFFFF)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    kv::codec::playWmf(wmf.data(), wmf.size(), painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // Painting must be finished before the image is handed back and its pixels are read.
    painter.end();
    return image;
}

QRgb at(const QImage& image, int x, int y)
{
    // The alpha byte is forced to opaque so that comparisons with the constants below depend on
    // the colour alone.
    return image.pixel(x, y) | 0xFF000000;
}

constexpr QRgb white = 0xFFFFFFFF, black = 0xFF000000, red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;

// The box around all pixels darker than mid-grey, or an empty rect.
QRect inkBox(const QImage& image)
{
    // Starts as a null rectangle, so the first dark pixel replaces it and later ones widen it.
    // QRect's right() and bottom() name the last pixel inside, not the one after it.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// ---- header and size --------------------------------------------------------------------

struct SizeCase {
    const char* name;
    Bytes bytes;
    // No value means that the probe must refuse the bytes, and that looksLikeWmf must say no to
    // them as well.
    std::optional<QSize> size;
};

// Works on its own copy, so one good file can serve many cases. The offset must lie inside the
// bytes.
Bytes withByte(Bytes b, std::size_t at, std::uint8_t v)
{
    b[at] = v;
    return b;
}

TEST(WmfHeader, SizeFromHeaderOrRecords)
{
    // One inch by half an inch in twips, hence 96 by 48 pixels. The cases patch it by offset: 20
    // and 21 are the checksum, 22 the type, 24 the header size.
    const Bytes good = WmfWriter::placeable(0, 0, 1440, 720, 1440).bytes();
    // Sizes are units × 96 / units per inch, rounded: 1622 × 96 / 2536 = 61.4 gives 61. The wide
    // box spans 32767 + 32768 = 65535 units, which only fits once the subtraction is done in more
    // than 16 bits, and gives 4369. The huge extent is scaled down on both axes so that its longer
    // side becomes 16384, which takes 16000 to 8000. The copy cut at 30 bytes keeps only 8 of the
    // 18 bytes of the standard header.
    std::vector<SizeCase> cases = {
        {"placeable, twips", good, QSize(96, 48)},
        {"inch 0 means 1440", WmfWriter::placeable(0, 0, 1440, 720, 0).bytes(), QSize(96, 48)},
        {"swapped corners", WmfWriter::placeable(1440, 720, 0, 0, 1440).bytes(), QSize(96, 48)},
        {"box wider than int16", WmfWriter::placeable(-32768, 0, 32767, 1440, 1440).bytes(), QSize(4369, 96)},
        {"odd units per inch", WmfWriter::placeable(0, 0, 1622, 1093, 2536).bytes(), QSize(61, 41)},
        {"bad checksum accepted", withByte(good, 20, 0x55), QSize(96, 48)},
        {"checksum 0 accepted", withByte(withByte(good, 20, 0), 21, 0), QSize(96, 48)},
        {"memory type 2", withByte(good, 22, 2), QSize(96, 48)},
        {"plain: window extent", WmfWriter::plain().windowOrg(0, 0).windowExt(443, 182).bytes(), QSize(443, 182)},
        {"plain: negative extent", WmfWriter::plain().windowExt(300, -200).bytes(), QSize(300, 200)},
        {"plain: last extent wins", WmfWriter::plain().windowExt(10, 10).windowExt(640, 480).bytes(), QSize(640, 480)},
        {"plain: twips mode", WmfWriter::plain().mapMode(6).windowExt(2880, 1440).bytes(), QSize(192, 96)},
        {"plain: bounds of drawing", WmfWriter::plain().rectangle(10, 20, 210, 120).bytes(), QSize(200, 100)},
        {"plain: nothing at all", WmfWriter::plain().bytes(), QSize(1024, 1024)},
        {"plain: huge extent clamped", WmfWriter::plain().windowExt(32767, 16000).bytes(), QSize(16384, 8000)},
        {"key only", Bytes{0xD7, 0xCD, 0xC6, 0x9A}, std::nullopt},
        {"placeable cut in its header", Bytes(good.begin(), good.begin() + 30), std::nullopt},
        {"type 0", withByte(good, 22, 0), std::nullopt},
        {"type 3", withByte(good, 22, 3), std::nullopt},
        {"header size 8", withByte(good, 24, 8), std::nullopt},
        {"header size 10", withByte(good, 24, 10), std::nullopt},
        {"plain: version 0x0200", withByte(WmfWriter::plain().bytes(), 5, 2), std::nullopt},
        {"a PNG", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1}, std::nullopt},
        {"empty", Bytes{}, std::nullopt},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kv::codec::probeWmf(c.bytes.data(), c.bytes.size()), c.size);
        // The quick test and the probe must agree on each input: a file that is recognised also
        // has a size, and one that is refused has none.
        EXPECT_EQ(kv::codec::looksLikeWmf(c.bytes.data(), c.bytes.size()), c.size.has_value());
    }
    // A null pointer with length 0 must give no size, apart from the empty vector among the cases
    // above.
    EXPECT_FALSE(kv::codec::probeWmf(nullptr, 0));
}

// ---- drawing ----------------------------------------------------------------------------

TEST(WmfPlay, RectangleAndEllipseInTwoBrushes)
{
    // Pen style 5 draws no outline, so the pixels at the edges below belong to the fill alone.
    const Bytes wmf = square()
                          .pen(5, 0, black) // 0: no outline
                          .brush(0, red)    // 1
                          .brush(0, blue)   // 2
                          .select(0)
                          .select(1)
                          .rectangle(10, 10, 40, 40)
                          .select(2)
                          .ellipse(50, 50, 90, 90)
                          .bytes();
    const QImage image = render(wmf);
    EXPECT_EQ(at(image, 25, 25), red);
    EXPECT_EQ(at(image, 10, 10), red);  // the first row and column are the rectangle's
    EXPECT_EQ(at(image, 40, 25), white); // the right edge is not
    EXPECT_EQ(at(image, 70, 70), blue);
    // The ellipse has its centre at 70 and a radius of 20. This point is about 18 away on each
    // axis, and 18² + 18² = 648 is more than 20² = 400.
    EXPECT_EQ(at(image, 52, 52), white); // a corner of the box, outside the ellipse
    EXPECT_EQ(at(image, 5, 5), white);
}

TEST(WmfPlay, OutlineStaysOnePixelWhenScaledUp)
{
    // A cosmetic pen is one device pixel at any scale; the rest is vector and scales.
    const Bytes wmf = square().brush(0, red).select(0).rectangle(10, 10, 40, 40).bytes();
    // Four times the size puts the rectangle at pixels 40 to 160. No pen was selected, so the
    // outline comes from the pen the player starts with, which must be black and one pixel wide.
    const QImage image = render(wmf, QSize(400, 400));
    EXPECT_EQ(at(image, 40, 40), black);
    EXPECT_EQ(at(image, 40, 100), black);
    EXPECT_EQ(at(image, 41, 100), red);
    EXPECT_EQ(at(image, 100, 100), red);
    EXPECT_EQ(at(image, 159, 100), black); // last column inside the exclusive right edge
    EXPECT_EQ(at(image, 158, 100), red);
    EXPECT_EQ(at(image, 160, 100), white);
    EXPECT_EQ(at(image, 100, 159), black);
}

TEST(WmfPlay, WidePenScalesWithThePicture)
{
    // MoveTo and LineTo store y before x, so this is a horizontal stroke from (10, 50) to (90,
    // 50).
    const Bytes wmf = square().pen(0, 10, blue).select(0).rec(0x0214, {50, 10}).rec(0x0213, {50, 90}).bytes();
    const QImage image = render(wmf, QSize(200, 200));
    // Ten units are twenty pixels at twice the size: the stroke covers y 90..110.
    EXPECT_EQ(at(image, 100, 92), blue);
    EXPECT_EQ(at(image, 100, 108), blue);
    EXPECT_EQ(at(image, 100, 86), white);
    EXPECT_EQ(at(image, 100, 114), white);
}

TEST(WmfPlay, TextAtItsReferencePoint)
{
    struct Case {
        const char* name;
        // The value is a set of flags: 2 is right, 6 is centre, 8 is bottom and 24 is baseline.
        // With none of them set, the reference point is the top left of the text.
        int align;
        // where the ink lies relative to the reference point (40, 50)
        bool above, left, right;
    };
    const Case cases[] = {
        {"left top", 0, false, false, true},
        {"baseline", 24, true, false, true},
        {"bottom", 8, true, false, true},
        {"right", 2, false, true, false},
        {"centre", 6, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Background mode 1 leaves out the box behind the text, so what inkBox finds is the glyphs
        // themselves.
        const Bytes wmf = square()
                              .font(-20, "DejaVu Sans")
                              .select(0)
                              .bkMode(1)
                              .textAlign(c.align)
                              .textOut(40, 50, "HH")
                              .bytes();
        const QRect ink = inkBox(render(wmf));
        // This has to stop the case. An empty box has its right and bottom at -1, which would
        // satisfy the checks for text above or to the left of the point without anything having
        // been drawn.
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_LE(ink.height(), 20);
        // "HH" has no descenders, so with baseline and with bottom alignment its ink ends at or
        // above y = 50, give or take a pixel.
        if (c.above) {
            EXPECT_LE(ink.bottom(), 50 + 1);
        } else {
            EXPECT_GE(ink.top(), 50);
        }
        // Both flags together mean centred text, whose ink must lie on both sides of x = 40.
        if (c.left && c.right) {
            EXPECT_TRUE(ink.left() < 40 && ink.right() > 40);
        } else if (c.left) {
            EXPECT_LE(ink.right(), 40 + 1);
        } else {
            EXPECT_GE(ink.left(), 40);
        }
    }
}

TEST(WmfPlay, ExtTextOutOpaqueRectangleAndAdvances)
{
    // y, x, length, options (opaque), rect, "AB", dx {30, 30}
    auto eto = [](int options, bool withDx) {
        // Builds the parameters in stored order: y 20, x 10, the length, the options, the
        // rectangle if there is one, the text, and the advances if asked for.
        Bytes p;
        auto w = [&](int v) {
            p.push_back(std::uint8_t(v));
            p.push_back(std::uint8_t(v >> 8));
        };
        w(20);
        w(10);
        w(2);
        w(options);
        // Option 2 is opaque and 4 is clipped. The record holds a rectangle only if at least one
        // of them is set; otherwise the text follows the options word directly.
        if (options & 6) {
            w(5);
            w(5);
            w(95);
            w(60);
        }
        // Two characters fill exactly one word, so the advances can follow without a filler byte.
        // The narrow letter leaves a clear gap between the two glyphs.
        p.push_back('I');
        p.push_back('I');
        if (withDx) {
            w(60);
            w(10);
        }
        return p;
    };
    const Bytes opaque = square()
                             .font(-20, "DejaVu Sans")
                             .select(0)
                             .rec(0x0201, {WmfWriter::rg(green), WmfWriter::b(green)}) // bk colour
                             .bkMode(1)
                             .recBytes(0x0A32, eto(2, true))
                             .bytes();
    const QImage image = render(opaque);
    // The rectangle runs from x 5 to 95 and y 5 to 60, so x = 90 is inside it and x = 97 is not.
    // It is filled although the background mode is transparent, because the option asks for it.
    EXPECT_EQ(at(image, 90, 10), green); // inside the opaque rectangle, away from the glyphs
    EXPECT_EQ(at(image, 97, 10), white);
    // The first I's advance is 60 units: the second glyph starts near x = 70.
    const QImage strip = image.copy(0, 20, 100, 25);
    bool inkNear70 = false, inkBetween = false;
    for (int y = 0; y < strip.height(); ++y) {
        for (int x = 0; x < strip.width(); ++x) {
            // The limit is below the 128 used elsewhere because the background here is pure green,
            // whose qGray is 255 × 16 / 32 = 127. With 128 each background pixel would count as
            // ink.
            if (qGray(strip.pixel(x, y)) < 100) {
                inkNear70 |= x >= 70 && x <= 78;
                // The first glyph starts at x = 10 and is only a few pixels wide. Ink between 25
                // and 65 would mean that the font's own advance had been used in place of the 60
                // from the record.
                inkBetween |= x >= 25 && x <= 65;
            }
        }
    }
    EXPECT_TRUE(inkNear70);
    EXPECT_FALSE(inkBetween);
}

TEST(WmfPlay, NegativeWindowExtentFlipsThePicture)
{
    // y grows upwards: logical (10..40, 10..40) lands at the bottom left.
    const Bytes wmf = square()
                          .windowOrg(0, 100)
                          .windowExt(100, -100)
                          .pen(5, 0, black)
                          .brush(0, red)
                          .select(0)
                          .select(1)
                          .rectangle(10, 90, 40, 60)
                          .bytes();
    // With origin 100 and extent -100, device y is 100 - y. Logical 90 to 60 becomes rows 10 to
    // 40, so this rectangle is at the top.
    const QImage image = render(wmf);
    EXPECT_EQ(at(image, 25, 25), red);
    EXPECT_EQ(at(image, 25, 75), white);
    // The same mapping with logical y from 10 to 40, which becomes rows 60 to 90 at the bottom.
    const Bytes up = square().windowOrg(0, 100).windowExt(100, -100).pen(5, 0, black).brush(0, red)
                         .select(0).select(1).rectangle(10, 10, 40, 40).bytes();
    const QImage flipped = render(up);
    EXPECT_EQ(at(flipped, 25, 75), red);
    EXPECT_EQ(at(flipped, 25, 25), white);
}

TEST(WmfPlay, WindowMapsOntoTheWholeTarget)
{
    // Any window the records set fills the target, whatever the box says.
    const Bytes wmf = WmfWriter::placeable(0, 0, 1000, 500, 1000)
                          .mapMode(8)
                          .windowOrg(-50, -25)
                          .windowExt(100, 50)
                          .pen(5, 0, black)
                          .brush(0, blue)
                          .select(0)
                          .select(1)
                          .rectangle(0, 0, 50, 25)
                          .bytes();
    // The window of 100 by 50 covers 200 by 100 pixels, a scale of 2. Logical (0, 0) lands at ((0
    // + 50) × 2, (0 + 25) × 2) = (100, 50), so the rectangle is the lower right quarter and column
    // 99 is just outside it.
    const QImage image = render(wmf, QSize(200, 100));
    EXPECT_EQ(at(image, 150, 75), blue);
    EXPECT_EQ(at(image, 50, 25), white);
    EXPECT_EQ(at(image, 99, 75), white);
}

TEST(WmfPlay, MappingModes)
{
    struct Case {
        const char* name;
        WmfWriter wmf;
        QPoint inside, outside;
    };
    // Halving x takes the 100-unit rectangle to column 50, hence probes at 45 and 55. In the
    // isotropic case y is halved as well, so row 55 must stay white; with separate scales the
    // rectangle would reach row 100. The metric rectangle is 12.7 mm, half an inch, and needs a
    // negative y to go down the page.
    const Case cases[] = {
        // window 200 by 100 over the 100 by 100 target: x halves, y stays
        {"anisotropic", square().mapMode(8).windowExt(200, 100).pen(5, 0, black).brush(0, red).select(0).select(1).rectangle(0, 0, 100, 50),
         QPoint(45, 45), QPoint(55, 45)},
        // the same window kept square: both axes take the smaller scale
        {"isotropic", square().mapMode(7).windowExt(200, 100).rec(0x020E, {100, 100}).pen(5, 0, black).brush(0, red).select(0).select(1).rectangle(0, 0, 100, 100),
         QPoint(45, 45), QPoint(45, 55)},
        // tenths of a millimetre, y up: 127 units are 48 pixels
        {"metric", square().mapMode(2).pen(5, 0, black).brush(0, red).select(0).select(1).rectangle(0, 0, 127, -127),
         QPoint(45, 45), QPoint(52, 45)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = render(c.wmf.bytes());
        EXPECT_EQ(at(image, c.inside.x(), c.inside.y()), red);
        EXPECT_EQ(at(image, c.outside.x(), c.outside.y()), white);
    }
}

TEST(WmfPlay, FillModeDecidesAboutNestedPolygons)
{
    // Two squares, the same way round, in one PolyPolygon.
    auto nested = [](int mode) {
        // The polygon record holds the number of polygons, then the point count of each, then the
        // points as x, y pairs. The outer square spans 10 to 90 and the inner one 30 to 70.
        return square()
            .pen(5, 0, black)
            .brush(0, blue)
            .select(0)
            .select(1)
            .rec(0x0106, {mode})
            .rec(0x0538, {2, 4, 4, 10, 10, 90, 10, 90, 90, 10, 90, 30, 30, 70, 30, 70, 70, 30, 70})
            .bytes();
    };
    // Mode 1 counts crossings: the centre lies inside two outlines, an even number, and stays
    // empty.
    const QImage alternate = render(nested(1));
    EXPECT_EQ(at(alternate, 20, 20), blue);
    EXPECT_EQ(at(alternate, 50, 50), white);
    // Mode 2 adds up directions: both squares run the same way, so the centre has winding number
    // 2, which is not zero, and is filled.
    const QImage winding = render(nested(2));
    EXPECT_EQ(at(winding, 20, 20), blue);
    EXPECT_EQ(at(winding, 50, 50), blue);
}

TEST(WmfPlay, PiesSweepCounterClockwiseOnTheDevice)
{
    // Box 10..90; the sweep runs from the start ray to the end ray.
    struct Case {
        const char* name;
        bool flipped; // y grows upwards: still counter-clockwise as seen
        // The points only give directions from the centre of the box at (50, 50). They need not
        // lie on the ellipse.
        int xs, ys, xe, ye;
        QPoint filled, empty;
    };
    // The last case maps its end point (50, 90) to device (50, 10), so on screen it is the same
    // pie as the first. In the second case the sweep covers three quarters and leaves out the
    // upper right one. The point (12, 12) is inside the box but outside the ellipse, so it stays
    // white even when the whole ellipse is filled.
    const Case cases[] = {
        {"three to twelve o'clock", false, 90, 50, 50, 10, QPoint(65, 35), QPoint(35, 65)},
        {"twelve to three: the long way", false, 50, 10, 90, 50, QPoint(35, 65), QPoint(65, 35)},
        {"equal points: the whole ellipse", false, 90, 50, 90, 50, QPoint(35, 65), QPoint(12, 12)},
        {"flipped mapping", true, 90, 50, 50, 90, QPoint(65, 35), QPoint(35, 65)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WmfWriter w = square();
        if (c.flipped)
            w.windowOrg(0, 100).windowExt(100, -100);
        w.pen(5, 0, black).brush(0, green).select(0).select(1);
        // The pie record stores the end point first, then the start point, then bottom, right,
        // top, left. Top and bottom are exchanged for the flipped mapping so that the box covers
        // the same pixels.
        w.rec(0x081A, {c.ye, c.xe, c.ys, c.xs, c.flipped ? 10 : 90, 90, c.flipped ? 90 : 10, 10});
        const QImage image = render(w.bytes());
        EXPECT_EQ(at(image, c.filled.x(), c.filled.y()), green);
        EXPECT_EQ(at(image, c.empty.x(), c.empty.y()), white);
    }
}

TEST(WmfPlay, ObjectSlotsAreRecycledLowestFirst)
{
    // Slots must be handed out as the drawing program counted them when it recorded the file. If
    // green went to a new slot 3, select(1) would not find it and the first square would not be
    // green.
    const Bytes wmf = square()
                          .pen(5, 0, black)   // 0
                          .brush(0, red)      // 1
                          .brush(0, blue)     // 2
                          .select(0)
                          .remove(1)
                          .brush(0, green)    // takes 1 again
                          .select(1)
                          .rectangle(0, 0, 50, 50)
                          .select(2)
                          .rectangle(50, 50, 100, 100)
                          .bytes();
    const QImage image = render(wmf);
    EXPECT_EQ(at(image, 25, 25), green);
    // Freeing slot 1 must not renumber the ones after it: blue is still found at 2.
    EXPECT_EQ(at(image, 75, 75), blue);
}

TEST(WmfPlay, ObjectsNotBuiltStillTakeTheirSlot)
{
    // Twenty zero bytes describe no usable region, yet the record is still a create and has to be
    // counted.
    Bytes region(20, 0); // a region record far too short to build
    // Slots 1 to 4 go to creates that give no pen or brush. If one of them took no slot, red would
    // move down to 4 and select(5) would find nothing, leaving the rectangle unpainted in red.
    const Bytes wmf = square()
                          .pen(5, 0, black)          // 0
                          .rec(0x00F7, {0x0300, 0})  // 1: an empty palette
                          .recBytes(0x06FF, region)  // 2: a region we cannot build
                          .rec(0x02FA, {0})          // 3: a pen record too short
                          .rec(0x00F8, {})           // 4: an obsolete create
                          .brush(0, red)             // 5
                          .select(0)
                          .select(5)
                          .rectangle(0, 0, 100, 100)
                          .select(3)                 // empty: keeps the pen
                          .select(0xFFFF)            // out of range: nothing
                          .remove(0xFFFF)
                          .bytes();
    EXPECT_EQ(at(render(wmf), 50, 50), red);
}

TEST(WmfPlay, DeletedObjectStaysInUseWhileSelected)
{
    // Removing an object frees its slot number, while the drawing state keeps the brush it has.
    // The second rectangle must still be red although slot 1 already holds blue; only the second
    // select(1) makes the change.
    const Bytes wmf = square()
                          .pen(5, 0, black)
                          .brush(0, red)
                          .select(0)
                          .select(1)
                          .remove(1)
                          .rectangle(0, 0, 50, 50)
                          .brush(0, blue) // reuses slot 1; the red brush is still selected
                          .rectangle(50, 50, 100, 100)
                          .select(1)
                          .rectangle(0, 50, 50, 100)
                          .bytes();
    const QImage image = render(wmf);
    EXPECT_EQ(at(image, 25, 25), red);
    EXPECT_EQ(at(image, 75, 75), red);
    EXPECT_EQ(at(image, 25, 75), blue);
}

TEST(WmfPlay, SaveAndRestoreState)
{
    struct Case {
        const char* name;
        // A negative number counts back from the newest save, a positive one names a save counted
        // from 1. Two saves exist when the restore is played, so -2 to -1 and 1 to 2 are the valid
        // values.
        int restore;
        QRgb expected;
    };
    // Brushes red, green, blue are selected with a save after red and after green.
    const Case cases[] = {
        {"last save", -1, green},
        {"two back", -2, red},
        {"absolute first", 1, red},
        {"absolute second", 2, green},
        {"too far back: ignored", -3, blue},
        {"zero: ignored", 0, blue},
        {"beyond the saves: ignored", 3, blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes wmf = square()
                              .pen(5, 0, black)
                              .brush(0, red)
                              .brush(0, green)
                              .brush(0, blue)
                              .select(0)
                              .select(1)
                              .saveDc()
                              .select(2)
                              .saveDc()
                              .select(3)
                              .restoreDc(c.restore)
                              .rectangle(0, 0, 100, 100)
                              .bytes();
        // The restore is followed directly by a rectangle over the whole picture, so the centre
        // shows which brush is in force. Blue means that the restore changed nothing.
        EXPECT_EQ(at(render(wmf), 50, 50), c.expected);
    }
}

TEST(WmfPlay, RestoreBringsBackMappingAndClip)
{
    // Both the mapping and the clip are changed after the save, and either one left in place would
    // lose the rectangle. A window of 10 units would move it to pixels 600 to 900, outside the
    // image, and the clip of 5 of those units covers only the first 50 pixels.
    const Bytes wmf = square()
                          .pen(5, 0, black)
                          .brush(0, red)
                          .select(0)
                          .select(1)
                          .saveDc()
                          .windowExt(10, 10)
                          .rec(0x0416, {5, 5, 0, 0}) // clip to a quarter
                          .restoreDc(-1)
                          .rectangle(60, 60, 90, 90)
                          .bytes();
    const QImage image = render(wmf);
    EXPECT_EQ(at(image, 75, 75), red);
}

TEST(WmfPlay, ClipRectangles)
{
    const Bytes wmf = square()
                          .pen(5, 0, black)
                          .brush(0, red)
                          .select(0)
                          .select(1)
                          .rec(0x0416, {80, 80, 20, 20}) // intersect: bottom, right, top, left
                          .rec(0x0415, {60, 60, 40, 40}) // exclude a hole
                          .rectangle(0, 0, 100, 100)
                          .bytes();
    const QImage image = render(wmf);
    // What remains of the clip is the square from 20 to 80 without the hole from 40 to 60. The
    // four probes take a point outside the square, one in the ring, one in the hole and one to the
    // right.
    EXPECT_EQ(at(image, 10, 10), white);
    EXPECT_EQ(at(image, 30, 30), red);
    EXPECT_EQ(at(image, 50, 50), white);
    EXPECT_EQ(at(image, 90, 50), white);
}

TEST(WmfPlay, RasterOperationXorInvertsWhatIsThere)
{
    // The black half gives the second rectangle two different surfaces to mix with: it covers
    // black from x 25 to 50 and white from 50 to 75. White is the brush because XOR with white
    // inverts a colour.
    const Bytes wmf = square()
                          .pen(5, 0, black)
                          .brush(0, black)
                          .brush(0, white)
                          .select(0)
                          .select(1)
                          .rectangle(0, 0, 50, 100)
                          .rec(0x0104, {7}) // XOR
                          .select(2)
                          .rectangle(25, 25, 75, 75)
                          .bytes();
    const QImage image = render(wmf);
    EXPECT_EQ(at(image, 30, 50), white); // black xor white
    EXPECT_EQ(at(image, 60, 50), black); // white xor white
    EXPECT_EQ(at(image, 10, 10), black);
}

TEST(WmfPlay, HatchGapsTakeTheBackgroundWhenOpaque)
{
    // Background mode 1 is transparent and 2 is opaque. The background colour is green in both
    // rounds, so only the mode can make the difference in the gaps.
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        const Bytes wmf = square()
                              .pen(5, 0, black)
                              .brush(2, blue, 0) // horizontal hatch
                              .select(0)
                              .select(1)
                              .rec(0x0201, {WmfWriter::rg(green), WmfWriter::b(green)})
                              .bkMode(mode)
                              .rectangle(0, 0, 100, 100)
                              .bytes();
        const QImage image = render(wmf);
        // Sixteen rows down one column are enough to meet hatch lines as well as gaps, wherever
        // the pattern starts. The last row that is not blue supplies the gap colour.
        int blueRows = 0, gapColour = 0;
        for (int y = 0; y < 16; ++y) {
            const QRgb c = at(image, 50, y);
            if (c == blue)
                ++blueRows;
            else
                gapColour = int(c);
        }
        EXPECT_GT(blueRows, 0);
        // At least one row must be a gap, or gapColour would still hold its starting value and the
        // comparison below would mean nothing.
        EXPECT_LT(blueRows, 16);
        EXPECT_EQ(QRgb(gapColour), mode == 2 ? green : white);
    }
}

TEST(WmfPlay, RecordsAreMatchedOnTheWholeFunctionNumber)
{
    // 0x0513 is no LineTo, however its low byte looks.
    const Bytes wmf = square().pen(0, 0, black).select(0).rec(0x0214, {50, 0}).rec(0x0513, {50, 100}).bytes();
    // 0x0513 ends in the same byte as LineTo, 0x0213. A player that looked at the low byte alone
    // would draw the line here.
    EXPECT_TRUE(inkBox(render(wmf)).isEmpty());
    // The same records with the real function number, to show that the empty picture above is not
    // due to the pen or the position.
    const Bytes real = square().pen(0, 0, black).select(0).rec(0x0214, {50, 0}).rec(0x0213, {50, 100}).bytes();
    EXPECT_FALSE(inkBox(render(real)).isEmpty());
}

TEST(WmfPlay, EscapesAreIgnored)
{
    // An escape starts with its function and its byte count: here 9 and 8, with eight bytes of
    // data that must be stepped over and not used.
    Bytes abort = {9, 0, 8, 0, 0xEF, 0xBE, 0xAD, 0xDE, 0, 0, 0, 0}; // SETABORTPROC, a fake pointer
    Bytes overlong = {15, 0, 0xFF, 0x7F};                             // a byte count past the record
    const Bytes wmf = square()
                          .recBytes(0x0626, abort)
                          .recBytes(0x0626, overlong)
                          .pen(5, 0, black)
                          .brush(0, red)
                          .select(0)
                          .select(1)
                          .rectangle(0, 0, 100, 100)
                          .bytes();
    // The fill comes after both escapes, so it is only there if playback found the next record
    // each time.
    EXPECT_EQ(at(render(wmf), 50, 50), red);
}

// ---- bitmaps ----------------------------------------------------------------------------

// A bottom-up 2 by 2, 24-bit DIB: bottom row red, green; top row blue, white.
Bytes tinyDib()
{
    // The result is 56 bytes: a 40-byte header, no colour table, and two rows of 8 bytes each.
    Bytes d;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d.push_back(std::uint8_t(v >> (8 * i)));
    };
    u32(40);
    u32(2);
    u32(2);
    d.push_back(1);
    d.push_back(0);
    d.push_back(24);
    d.push_back(0);
    // Compression, image size, resolution and colour counts are 0 and complete the header: 16
    // bytes so far plus 6 × 4 makes 40.
    for (int i = 0; i < 6; ++i)
        u32(0);
    // rows are padded to four bytes: BGR BGR pad pad
    for (std::uint8_t v : {0, 0, 255, 0, 255, 0, 0, 0})
        d.push_back(v);
    // The second stored row is the upper one on screen, because a positive height means that rows
    // run from the bottom up.
    for (std::uint8_t v : {255, 0, 0, 255, 255, 255, 0, 0})
        d.push_back(v);
    return d;
}

// Builds 22 bytes of parameters and the bitmap after them. The raster operation takes 4 bytes and
// the nine words 18, so the bitmap's header begins at offset 22, which the test of broken bitmaps
// relies on. The default operation copies the source.
Bytes stretchDib(int x, int y, int w, int h, std::uint32_t rop = 0x00CC0020)
{
    Bytes p;
    auto word = [&](int v) {
        p.push_back(std::uint8_t(v));
        p.push_back(std::uint8_t(v >> 8));
    };
    // The 32-bit operation goes in low word first: 0x00CC0020 is stored as 0x0020, 0x00CC.
    word(int(rop & 0xFFFF));
    word(int(rop >> 16));
    for (int v : {0, 2, 2, 0, 0, h, w, y, x}) // usage, src h, w, y, x, dest h, w, y, x
        word(v);
    const Bytes dib = tinyDib();
    p.insert(p.end(), dib.begin(), dib.end());
    return p;
}

TEST(WmfBitmap, StretchDibFillsItsDestination)
{
    // Each of the four bitmap pixels covers 50 by 50 on the target, so the probes at 25 and 75 sit
    // in the middle of one colour each.
    const QImage image = render(square().recBytes(0x0F43, stretchDib(0, 0, 100, 100)).bytes());
    EXPECT_EQ(at(image, 25, 25), blue);
    EXPECT_EQ(at(image, 75, 25), white);
    EXPECT_EQ(at(image, 25, 75), red);
    EXPECT_EQ(at(image, 75, 75), green);
}

TEST(WmfBitmap, NegativeDestinationWidthMirrors)
{
    // The destination starts at x = 100 and runs 100 to the left, so it covers the same area with
    // left and right exchanged, while rows keep their order.
    const QImage image = render(square().recBytes(0x0F43, stretchDib(100, 0, -100, 100)).bytes());
    EXPECT_EQ(at(image, 25, 25), white);
    EXPECT_EQ(at(image, 75, 25), blue);
    EXPECT_EQ(at(image, 25, 75), green);
}

TEST(WmfBitmap, SourceRopsMixWithTheSurface)
{
    // SRCAND over a black half: black stays black, white shows the bitmap.
    const Bytes wmf = square()
                          .pen(5, 0, black)
                          .brush(0, black)
                          .select(0)
                          .select(1)
                          .rectangle(0, 0, 50, 100)
                          .recBytes(0x0F43, stretchDib(0, 0, 100, 100, 0x008800C6))
                          .bytes();
    const QImage image = render(wmf);
    // Black AND red is black; on the right, white AND green is green.
    EXPECT_EQ(at(image, 25, 75), black);
    EXPECT_EQ(at(image, 75, 75), green);
}

TEST(WmfBitmap, DibBitBltWithoutBitmapActsLikePatBlt)
{
    // ROP PATCOPY, ySrc, xSrc, reserved, height, width, yDest, xDest: 9 words, no bitmap.
    const Bytes wmf = square()
                          .brush(0, blue)
                          .select(0)
                          .rec(0x0940, {0x0021, 0x00F0, 0, 0, 0, 50, 50, 10, 10})
                          .rec(0x061D, {0x0062, 0x00FF, 20, 20, 70, 70}) // PatBlt WHITENESS
                          .bytes();
    // The grey background sets apart what was painted white from what was left alone. The first
    // record fills 10 to 60 with the selected brush, and the second whitens 70 to 90.
    const QImage image = render(wmf, QSize(100, 100), 0xFF808080);
    EXPECT_EQ(at(image, 30, 30), blue);
    EXPECT_EQ(at(image, 80, 80), white);
    EXPECT_EQ(at(image, 5, 5), 0xFF808080u);
}

TEST(WmfBitmap, PatternBrushFromADib)
{
    // Slot 0 holds this pattern brush and slot 1 the pen, because the brush is the first object
    // created.
    Bytes p = {5, 0, 0, 0}; // BS_DIBPATTERNPT, DIB_RGB_COLORS
    const Bytes dib = tinyDib();
    p.insert(p.end(), dib.begin(), dib.end());
    const Bytes wmf = square().recBytes(0x0142, p).pen(5, 0, black).select(0).select(1).rectangle(0, 0, 100, 100).bytes();
    const QImage image = render(wmf);
    // The 2 by 2 tile repeats: four colours, each in its own place.
    EXPECT_EQ(at(image, 10, 10), blue);
    // The tile starts at the picture's corner, so even columns and rows show its upper left pixel.
    // Each step of one pixel changes the colour, which also shows that the tile is neither scaled
    // nor smoothed.
    EXPECT_EQ(at(image, 11, 10), white);
    EXPECT_EQ(at(image, 10, 11), red);
    EXPECT_EQ(at(image, 11, 11), green);
}

TEST(WmfBitmap, BrokenBitmapsAreSkipped)
{
    struct Case {
        const char* name;
        // From 22 the bitmap's header has its size, at 26 the width, at 30 the height, at 34 the
        // planes and at 36 the bit count.
        std::size_t at;
        std::uint8_t value;
    };
    // Offsets into the StretchDIB parameters: the DIB starts at 22.
    const Case cases[] = {
        {"header size 0", 22, 0},
        {"header size 13", 22, 13},
        {"header size huge", 25, 0xFF},
        {"width 0", 26, 0},
        {"height 0", 30, 0},
        {"bit count 7", 36, 7},
        {"planes 2", 34, 2},
        {"width 65536", 28, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parameters are built afresh for each case, so a patch does not carry over to the
        // next. Byte 25 is the top byte of the header size, and a 1 in byte 28 adds 65536 to the
        // width.
        Bytes p = stretchDib(0, 0, 100, 100);
        p[c.at] = c.value;
        if (std::string(c.name) == "width 0")
            p[27] = p[28] = p[29] = 0;
        if (std::string(c.name) == "height 0")
            p[31] = p[32] = p[33] = 0;
        const Bytes wmf = square().recBytes(0x0F43, p).pen(5, 0, black).brush(0, red).select(0).select(1).rectangle(0, 0, 10, 10).bytes();
        const QImage image = render(wmf);
        // The good bitmap would have covered this point with one of its colours or left it white
        // at (75, 25) only; here the whole bitmap must be dropped.
        EXPECT_EQ(at(image, 50, 50), white);
        EXPECT_EQ(at(image, 5, 5), red); // playback went on
    }
}

// ---- framing and hostile input ---------------------------------------------------------

TEST(WmfFraming, SizesThatLieEndPlaybackWithWhatWasDrawn)
{
    auto start = [] {
        // Leaves a red square drawn and blue selected. If anything after the lying record is still
        // played, it shows up as blue in the lower right quarter.
        return square().pen(5, 0, black).brush(0, red).brush(0, blue).select(0).select(1).rectangle(0, 0, 50, 50).select(2);
    };
    struct Case {
        const char* name;
        Bytes wmf;
    };
    // A size below 3 cannot cover the record's own size and function words, and a size of 0 would
    // not move the reader forward at all. 0xFFFFFFFF words are twice as many bytes, which no
    // longer fits in 32 bits, so the comparison with what remains must not be made on a wrapped
    // value.
    const Case cases[] = {
        {"claims more than remains", start().lying(1000, 0x041B, {0, 0, 0, 0}).rectangle(50, 50, 100, 100).bytes()},
        {"size 0", start().lying(0, 0x041B).rectangle(50, 50, 100, 100).bytes()},
        {"size 2", start().lying(2, 0x041B).rectangle(50, 50, 100, 100).bytes()},
        {"size wraps 32 bits", start().lying(0xFFFFFFFFu, 0x041B).rectangle(50, 50, 100, 100).bytes()},
        {"early EOF", start().rec(0, {}).rectangle(50, 50, 100, 100).bytes()},
        {"cut mid-record", [&] {
             // The rectangle record is 7 words, 14 bytes long. Taking away 3 leaves 11, so its
             // size claims more than the file holds.
             Bytes b = start().rectangle(50, 50, 100, 100).bytes(false);
             b.resize(b.size() - 3);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = render(c.wmf);
        // The broken record ends playback but does not undo it: the red square stays and the lower
        // right remains white.
        EXPECT_EQ(at(image, 25, 25), red);
        EXPECT_EQ(at(image, 75, 75), white);
    }
    // No EOF at all: everything before the end is drawn.
    const QImage noEof = render(start().rectangle(50, 50, 100, 100).bytes(false));
    EXPECT_EQ(at(noEof, 75, 75), blue);
}

TEST(WmfFraming, ShortRecordsAreSkipped)
{
    // These records have true sizes but too few parameters for what they say, so only the record
    // itself is dropped. This is unlike a false size, after which the start of the next record is
    // unknown.
    const Bytes wmf = square()
                          .pen(0, 0, black)
                          .brush(0, red)
                          .select(0)
                          .select(1)
                          .rec(0x0213, {})          // LineTo without its point
                          .rec(0x0213, {10})        // half of it
                          .rec(0x041B, {50, 50})    // half a rectangle
                          .rec(0x0324, {0x7FFF, 1, 2}) // a polygon claiming more points than it has
                          .rec(0x0324, {-3, 0, 0})
                          .rec(0x0538, {0xFFFF, 3})
                          .rec(0x0A32, {10, 10, 5, 6}) // clipped text without its rectangle
                          .rec(0x0521, {0x7FFF, 0x4141})
                          .rectangle(60, 60, 90, 90)
                          .bytes();
    const QImage image = render(wmf);
    // The last rectangle is drawn with the pen and brush selected at the start, so the short
    // records have neither stopped playback nor changed the state.
    EXPECT_EQ(at(image, 75, 75), red);
    EXPECT_EQ(at(image, 25, 25), white);
}

// Many hostile files, each of which must play quickly and without harm.
TEST(WmfFraming, HostileFilesStayBounded)
{
    // The files are built before any timing starts, so the limit applies only to reading and
    // playing them.
    std::vector<std::pair<const char*, Bytes>> files;
    {
        WmfWriter w = square();
        for (int i = 0; i < 100000; ++i)
            w.saveDc();
        // Large relative and absolute restores and a zero come first. The single restores after
        // them outnumber the saves that can be left, so the last ones meet an empty stack.
        w.restoreDc(-30000).restoreDc(30000).restoreDc(0);
        for (int i = 0; i < 100000; ++i)
            w.restoreDc(-1);
        w.restoreDc(-1);
        files.emplace_back("saves without end", w.bytes());
    }
    {
        WmfWriter w = square();
        // More objects than a 16-bit index can name. The select and remove of 65535 then try the
        // highest index a record can hold.
        for (int i = 0; i < 70000; ++i)
            w.brush(0, red);
        w.select(65535).remove(65535).select(0).rectangle(0, 0, 10, 10);
        files.emplace_back("creates without deletes", w.bytes());
    }
    {
        WmfWriter w = square();
        // Each record cuts a hole of one unit out of the clip: i = 3 removes the cell at column
        // 21, row 3. The cells repeat after 100 records, so later ones exclude what is already
        // gone.
        for (int i = 0; i < 50000; ++i)
            w.rec(0x0415, {(i % 100) + 1, (i * 7) % 100 + 1, i % 100, (i * 7) % 100});
        w.rectangle(0, 0, 100, 100);
        files.emplace_back("clip region blow-up", w.bytes());
    }
    {
        WmfWriter w = square();
        // One unit is stretched to 32767, so the ellipse reaches 32767 × 32767 = 1073676289 to
        // each side. Its full width of 2147352578 is just under 2³¹, before the scale to the
        // target is applied.
        w.mapMode(8).windowExt(1, 1).rec(0x020E, {32767, 32767}).ellipse(-32767, -32767, 32767, 32767);
        w.rec(0x0324, {3, -32768, -32768, 32767, -32768, 0, 32767});
        // Zero extents and zero denominators would lead to a division by zero if they were used as
        // they stand. The rectangle afterwards makes the player use the mapping that results.
        w.windowExt(0, 0).windowExt(-1, -1).rec(0x0410, {0, 1, 0, 1}).rectangle(0, 0, 1, 1);
        files.emplace_back("extreme transform", w.bytes());
    }
    {
        WmfWriter w = square();
        // An escapement of 3600 is one full turn in tenths of a degree. The length and height
        // together ask for a line of text far larger than the target.
        w.font(-32767, "DejaVu Sans", 0, 3600).select(0).textOut(0, 0, std::string(2000, 'W'));
        w.font(32767, "DejaVu Sans").select(1).textOut(-30000, -30000, "W");
        Bytes face = {20, 0, 0, 0, 0, 0, 0, 0, 0x90, 1, 0, 0, 0, 0, 0, 0, 0, 0, 'A', 'r', 'i'};
        w.recBytes(0x02FB, face).select(2).textOut(10, 10, "face without end");
        // Charset 128 reads 82 A0 as one character; the last 82 starts another whose second byte
        // is absent.
        w.font(-20, "", 128).select(3).textOut(10, 10, "\x82\xa0\x82");
        files.emplace_back("text extremes", w.bytes());
    }
    {
        WmfWriter w = square();
        // Announces 65535 polygons of 32767 points each, 2147385345 points in total, and holds
        // none of them. At 4 bytes a point the sum passes 32 bits, so a check must be made in a
        // wider type before anything is reserved or read.
        Bytes pp = {0xFF, 0xFF};
        for (int i = 0; i < 0xFFFF; ++i) {
            pp.push_back(0xFF);
            pp.push_back(0x7F);
        }
        w.recBytes(0x0538, pp);
        // This count is true: 32767 points follow. The low bytes keep them within 256 units, as
        // with i = 100, which gives x = 100 and y = 300 - 256 = 44, so the outline crosses itself
        // a great many times.
        Bytes poly = {0xFF, 0x7F};
        for (int i = 0; i < 0x7FFF; ++i) {
            poly.push_back(std::uint8_t(i));
            poly.push_back(0);
            poly.push_back(std::uint8_t(i * 3));
            poly.push_back(0);
        }
        // The filled polygon and the open polyline share one layout, so the same bytes test both
        // paths.
        w.recBytes(0x0324, poly).recBytes(0x0325, poly);
        files.emplace_back("polygon counts", w.bytes());
    }
    for (const auto& [name, wmf] : files) {
        SCOPED_TRACE(name);
        QElapsedTimer timer;
        timer.start();
        (void)kv::codec::probeWmf(wmf.data(), wmf.size());
        (void)render(wmf, QSize(64, 64));
        EXPECT_LT(timer.elapsed(), 20000);
    }
}

// ---- text decoding ----------------------------------------------------------------------

TEST(WmfText, CharsetsBecomeUnicode)
{
    using kv::codec::wmf::DecodedText;
    // One decoder and one output are used for three charsets in turn, so a result must not keep
    // text or a charset from the call before.
    kv::codec::wmf::TextDecoder decoder;
    DecodedText out;
    const std::uint8_t cyrillic[] = {0xC0, 0xE1};
    decoder.decode(cyrillic, 2, 204, kv::codec::wmf::SymbolFont::None, out);
    EXPECT_EQ(out.text, QString::fromUtf16(u"\u0410\u0431"));
    const std::uint8_t symbol[] = {'a', 'D', 0xA5, 0xB3};
    // Charset 2 marks a symbol font and does not say which one; the third argument chooses the
    // table that turns 'a' into alpha.
    decoder.decode(symbol, 4, 2, kv::codec::wmf::SymbolFont::Symbol, out);
    EXPECT_EQ(out.text, QString::fromUtf16(u"\u03B1\u0394\u221E\u2265"));
    const std::uint8_t ansi[] = {0x80, 'e'};
    // Byte 0x80 tells the Windows Latin code page from Latin-1: it is the euro sign in the first
    // and a control character in the second.
    decoder.decode(ansi, 2, 0, kv::codec::wmf::SymbolFont::None, out);
    EXPECT_EQ(out.text, QString::fromUtf16(u"\u20ACe"));
}

TEST(WmfText, SymbolFontsMapToTheCharactersTheyDraw)
{
    using kv::codec::wmf::SymbolFont;
    struct Case {
        SymbolFont font;
        std::uint8_t byte;
        char32_t expected;
    };
    // Control characters pass through unchanged, as 0x0D shows, while a byte without any matching
    // character becomes a space. With SymbolFont::None the byte keeps its own value.
    const Case cases[] = {
        {SymbolFont::Wingdings, 0x21, 0x270F},  // pencil
        {SymbolFont::Wingdings, 0x4A, 0x263A},  // smiling face
        {SymbolFont::Wingdings, 0x6E, 0x25A0},  // black square
        {SymbolFont::Wingdings, 0x8C, 0x2776},  // negative circled one
        {SymbolFont::Wingdings, 0xB7, 0x1F550}, // clock at one
        {SymbolFont::Wingdings, 0xE8, 0x1F87A}, // heavy right arrow
        {SymbolFont::Wingdings, 0xFC, 0x2714},  // check mark
        {SymbolFont::Wingdings, 0x0D, 0x000D},
        {SymbolFont::MtExtra, 0x26, 0x02D9}, // dot accent
        {SymbolFont::MtExtra, 0x3C, 0x22B2},
        {SymbolFont::MtExtra, 0xA1, 0x211D}, // double-struck R
        {SymbolFont::MtExtra, 0x31, 0x0020}, // a brace piece that no character is
        {SymbolFont::Symbol, 'a', 0x03B1},
        {SymbolFont::Symbol, 0x85, 0x0020},
        {SymbolFont::None, 'A', 'A'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.byte));
        EXPECT_EQ(std::uint32_t(kv::codec::wmf::symbolFontToUnicode(c.font, c.byte)), std::uint32_t(c.expected));
    }
    using kv::codec::wmf::symbolFontOf;
    // Case does not matter, but the whole name must match. "Wingdings 2" has other glyphs under
    // the same bytes, so it must not get the Wingdings table.
    EXPECT_EQ(symbolFontOf("wingdings"), SymbolFont::Wingdings);
    EXPECT_EQ(symbolFontOf("MT Extra"), SymbolFont::MtExtra);
    EXPECT_EQ(symbolFontOf("SYMBOL"), SymbolFont::Symbol);
    EXPECT_EQ(symbolFontOf("Wingdings 2"), SymbolFont::None);
    EXPECT_EQ(symbolFontOf("Arial"), SymbolFont::None);

    // A character past the 16-bit range takes two units; each byte's advance stays its own.
    kv::codec::wmf::TextDecoder decoder;
    kv::codec::wmf::DecodedText out;
    const std::uint8_t wingdings[] = {0xB7, 'J'};
    decoder.decode(wingdings, 2, 2, SymbolFont::Wingdings, out);
    EXPECT_EQ(out.text, QString::fromUtf16(u"\U0001F550\u263A"));
    // One entry for each UTF-16 unit: the clock takes two units but came from one byte, so its
    // second unit gets 0. The entries add up to the two bytes read, which keeps the advances given
    // per byte in step with the text.
    EXPECT_EQ(out.bytesPerUnit, (std::vector<int>{1, 0, 1}));
}

// Dark pixels of a line of text in a 40-pixel font.
int inkOf(const char* face, int charset, const std::string& text)
{
    // Draws at (4, 20) into the usual 100 by 100 image, and ink outside it is not counted. The
    // figures are therefore good for comparing short strings, not as absolute amounts.
    const QImage image = render(square().font(-40, face, charset).select(0).bkMode(1).textOut(4, 20, text).bytes());
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

TEST(WmfText, SymbolFontTextIsDrawnAsItsGlyphs)
{
    // Wingdings' "n" is a black square, far more ink than the letter; the face decides, not
    // the charset (files say ANSI as often as SYMBOL).
    const int letters = inkOf("DejaVu Sans", 0, "nn");
    EXPECT_GT(inkOf("Wingdings", 2, "nn"), 2 * letters);
    // With charset 0 the ink must be just as heavy, so the table was chosen by the face name.
    EXPECT_GT(inkOf("Wingdings", 0, "nn"), 2 * letters);
    // MT Extra's "&" is the dot that marks a time derivative: a speck, not an ampersand.
    const int dots = inkOf("MT Extra", 2, "&&");
    // Some ink is required as well, since an empty picture would pass the upper limit.
    EXPECT_GT(dots, 0);
    EXPECT_LT(dots, inkOf("DejaVu Serif", 0, "&&") / 4);
}

TEST(WmfText, MultiByteCharactersKeepTheirByteCounts)
{
    kv::codec::wmf::TextDecoder decoder;
    kv::codec::wmf::DecodedText out;
    const std::uint8_t sjis[] = {0x82, 0xA0, 'A', 0x93, 0xFA, 0x82}; // あ A 日, then a stray lead byte
    decoder.decode(sjis, sizeof sjis, 128, kv::codec::wmf::SymbolFont::None, out);
    // The first character tells whether Qt could decode the charset; where it could not, the test
    // is skipped and does not fail.
    if (out.text.startsWith(QChar(0x3042))) {
        // Only the first three characters are compared, because what stands for the stray byte at
        // the end is left open.
        EXPECT_EQ(out.text.left(3), QString::fromUtf16(u"\u3042A\u65E5"));
        // Checked before the entries are read by index, which would otherwise go past the end of a
        // short list.
        ASSERT_EQ(out.bytesPerUnit.size(), std::size_t(out.text.size()));
        EXPECT_EQ(out.bytesPerUnit[0], 2);
        EXPECT_EQ(out.bytesPerUnit[1], 1);
        int total = 0;
        // The bytes are shared out as 2 + 1 + 2 and 1 for the stray one, which makes 6.
        for (int n : out.bytesPerUnit)
            total += n;
        EXPECT_EQ(total, 6); // every byte's advance lands on some character
    } else {
        GTEST_SKIP() << "this Qt has no Shift-JIS decoder";
    }
}

// ---- the shared corpus ------------------------------------------------------------------

TEST(WmfCorpus, EveryFilePlaysAndHasTheSizeItsHeaderSays)
{
    const QString root = QStringLiteral(KORVANEL_CORPUS_DIR "/wmf");
    if (!QFile::exists(root))
        GTEST_SKIP() << "no corpus at " << root.toStdString();
    // Sizes worked out by hand from the headers (box at its units per inch, or the window).
    const std::vector<std::pair<QString, QSize>> known = {
        {"fulltest.wmf", QSize(1056, 816)}, {"formula1.wmf", QSize(222, 41)},
        {"p0000001.wmf", QSize(4800, 1792)}, {"p0000016.wmf", QSize(8192, 608)},
        {"cell.wmf", QSize(1055, 817)},     {"arrow01.wmf", QSize(169, 158)},
    };
    int files = 0;
    // Both spellings of the extension are listed for file systems that tell upper from lower case.
    QDirIterator it(root, {QStringLiteral("*.wmf"), QStringLiteral("*.WMF")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
        const auto size = kv::codec::probeWmf(bytes, std::size_t(data.size()));
        ASSERT_TRUE(size.has_value());
        EXPECT_TRUE(kv::codec::looksLikeWmf(bytes, std::size_t(data.size())));
        // 22 bytes is the length of the placeable header, so the fields read below are inside the
        // data. Plain files have no box to compare and skip this part.
        if (data.size() >= 22 && data.startsWith("\xD7\xCD\xC6\x9A")) {
            // The bytes go through an unsigned type first, as a plain char above 0x7F may be
            // negative and would spoil the high half. The combined word is then taken as signed,
            // because box corners can be negative.
            auto s16 = [&](int at) { return int(std::int16_t(std::uint8_t(data[at]) | (std::uint8_t(data[at + 1]) << 8))); };
            // Units per inch are unsigned, so the sign that s16 gives is masked off again.
            int inch = s16(14) & 0xFFFF;
            if (inch == 0)
                inch = 1440;
            const int w = int(std::lround(std::abs(s16(10) - s16(6)) * 96.0 / inch));
            const int h = int(std::lround(std::abs(s16(12) - s16(8)) * 96.0 / inch));
            // Empty boxes and boxes beyond the 16384 limit are left out, since for those the probe
            // does not return the plain quotient.
            if (w > 0 && h > 0 && w <= 16384 && h <= 16384) {
                EXPECT_EQ(*size, QSize(w, h));
            }
        }
        for (const auto& [name, expected] : known) {
            // The slash makes the whole file name match, so that a longer name ending in the same
            // letters is not taken for it.
            if (path.endsWith(QLatin1Char('/') + name)) {
                EXPECT_EQ(*size, expected);
            }
        }
        QElapsedTimer timer;
        timer.start();
        // Each side is limited on its own, without keeping the proportions: 4800 by 1792 is drawn
        // at 2048 by 1792. This bounds the memory and time for one file.
        const QSize drawn = size->boundedTo(QSize(2048, 2048));
        QImage image(drawn, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter lives in its own block so that it is finished before the pixels are read
            // below.
            QPainter painter(&image);
            kv::codec::playWmf(bytes, std::size_t(data.size()), painter, QRectF(QPointF(0, 0), QSizeF(drawn)));
        }
        EXPECT_LT(timer.elapsed(), 10000);
        // Something was drawn: no picture in the corpus is blank.
        bool anyInk = false;
        // Every second row is enough to find ink, and both loops stop at the first pixel that is
        // not white. The alpha byte is masked out of the comparison.
        for (int y = 0; y < image.height() && !anyInk; y += 2) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width() && !anyInk; ++x)
                anyInk = (line[x] & 0xFFFFFF) != 0xFFFFFF;
        }
        EXPECT_TRUE(anyInk);
        // Truncated copies end quietly with what they hold.
        for (qsizetype cut : {qsizetype(40), data.size() / 2, data.size() - 1}) {
            // The fixed cut of 40 bytes equals both headers of a placeable file, 22 + 18, with no
            // record after them. It is passed over for a file that is no longer than that.
            if (cut <= 0 || cut >= data.size())
                continue;
            QImage small(64, 64, QImage::Format_RGB32);
            small.fill(Qt::white);
            QPainter painter(&small);
            // No pixels are checked here; the call only has to come back for a file that ends
            // anywhere.
            kv::codec::playWmf(bytes, std::size_t(cut), painter, QRectF(0, 0, 64, 64));
        }
        ++files;
    }
    // Without this, a corpus folder that exists but holds no metafiles would pass with nothing
    // tested.
    EXPECT_GT(files, 0);
}

} // namespace
