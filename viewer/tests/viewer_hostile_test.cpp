// SPDX-License-Identifier: MIT
// Bad pictures through the real commands: Open (from the dialog) and Paste (from the clipboard).
// A picture the toolkit refuses changes nothing; one it can read in part is shown as far as it
// goes. Nothing crashes either way.
#include "viewer_fixture.h"
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <kv/clipboard.h>
#include <kv/error.h>
#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QClipboard& clipboard() { return *QApplication::clipboard(); }

// Least significant byte first, as BMP, icon, GIF and metafile data want it. Higher bits are
// dropped, so a value above 65535 is cut without notice.
void put16(QByteArray& b, quint32 v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& b, quint32 v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void setBe16(QByteArray& b, qsizetype at, quint32 v)
{
    b[at] = char((v >> 8) & 0xFF);
    b[at + 1] = char(v & 0xFF);
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 70);
    return bytes;
}

// A 40-byte info header; the bits as given, and the file header's offset unless told.
QByteArray dibHeader(qint32 width, qint32 height, int bits, quint32 compression = 0, quint32 clrUsed = 0)
{
    QByteArray b;
    put32(b, 40);
    // Negative sizes go through the cast as two's complement: a width of -4 is stored as
    // 0xFFFFFFFC, which is how the cases below ask for impossible sizes.
    put32(b, quint32(width));
    put32(b, quint32(height));
    put16(b, 1);
    put16(b, quint32(bits));
    put32(b, compression);
    put32(b, 0);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, clrUsed);
    put32(b, 0);
    return b;
}
// Puts the 14-byte file header before a DIB. The last parameter counts the info header and the
// colour table, so by default the pixels are said to start at 14 + 40 = 54. A given offset is
// written as it stands, true or not.
QByteArray bmp(const QByteArray& dib, std::optional<quint32> offBits, qsizetype headers = 40)
{
    QByteArray b("BM");
    put32(b, quint32(14 + dib.size()));
    put32(b, 0);
    put32(b, offBits.value_or(quint32(14 + headers)));
    return b + dib;
}
QByteArray bmp(qint32 width, qint32 height, int bits, const QByteArray& pixels)
{
    return bmp(dibHeader(width, height, bits) + pixels, std::nullopt);
}

// An 8-bit RLE picture of 4 by 4 with a grey ramp of 4 colours.
QByteArray rle8(const QByteArray& codes)
{
    QByteArray table;
    for (int i = 0; i < 4; ++i)
        put32(table, quint32(i * 0x404040));
    // Compression 1 is 8-bit RLE. The four table entries take 16 bytes, so the codes start at 14 +
    // 40 + 16 = 70.
    return bmp(dibHeader(4, 4, 8, 1, 4) + table + codes, std::nullopt, 40 + 16);
}

// An icon file with one directory entry; the entry's fields as given.
QByteArray icon(quint16 type, quint16 count, quint32 bytes, quint32 offset, const QByteArray& image)
{
    // The directory header takes 6 bytes and its single entry 16, so the image begins at 22, the
    // one truthful offset. The count is written as given and need not match the one entry.
    QByteArray b;
    put16(b, 0);
    put16(b, type);
    put16(b, count);
    b.append(char(16));
    b.append(char(16));
    b.append(char(0));
    b.append(char(0));
    put16(b, 1);
    put16(b, 32);
    put32(b, bytes);
    put32(b, offset);
    return b + image;
}
QByteArray iconImage(qint32 width, qint32 height)
{
    // A 16 by 16 image gets 16 * 16 * 4 = 1024 bytes of colour and 16 * 4 = 64 of mask. Sizes
    // outside 1 to 999 get 64 bytes in all, so an image that claims 100000 by 100000 does not take
    // 40 GB to build.
    QByteArray pixels(width > 0 && width < 1000 && height > 0 && height < 1000 ? width * height * 4 + height * 4 : 64, '\x40');
    // The stored height is doubled, since an icon's header counts the colour rows and the mask
    // rows together.
    return dibHeader(width, height * 2, 32) + pixels;
}

// A GIF: screen size, then one image of the given size with the given LZW stream.
QByteArray gif(int screenWidth, int screenHeight, int width, int height, quint8 minCodeSize, const QByteArray& lzw)
{
    QByteArray b("GIF89a");
    put16(b, quint32(screenWidth));
    put16(b, quint32(screenHeight));
    b.append(char(0x81)); // four colours
    b.append('\0');
    b.append('\0');
    b.append(QByteArray::fromHex("000000ff000000ff00ffffff"));
    b.append(',');
    put16(b, 0);
    put16(b, 0);
    put16(b, quint32(width));
    put16(b, quint32(height));
    b.append('\0');
    b.append(char(minCodeSize));
    // A length byte precedes each part, so a part holds at most 255 bytes: 600 bytes go out as
    // 255, 255 and 90. The zero written after the loop ends the parts.
    for (qsizetype i = 0; i < lzw.size(); i += 255) {
        const QByteArray part = lzw.mid(i, 255);
        b.append(char(part.size()));
        b.append(part);
    }
    b.append('\0');
    b.append(';');
    return b;
}
// Clear, then pixel 1 over and over with a clear before each second one (3-bit codes), then end.
QByteArray goodLzw(int pixels)
{
    // Codes are packed from the lowest bit up. For two pixels they are 4, 1, 1 and 5: the first
    // three make 9 bits with the value 76, so 0x4C goes out and one bit stays; the 5 then makes
    // the last byte 0x0A.
    QByteArray out;
    quint32 acc = 0;
    int bits = 0;
    auto code = [&](int c) {
        acc |= quint32(c) << bits;
        bits += 3;
        while (bits >= 8) {
            out.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (int i = 0; i < pixels; ++i) {
        // With a code size of 2, 4 is the clear code and 5 the end. Clearing after every two
        // pixels keeps the decoder's table from growing to where codes become 4 bits wide, so the
        // fixed 3 bits stay right.
        if (i % 2 == 0)
            code(4);
        code(1);
    }
    code(5);
    if (bits)
        out.append(char(acc & 0xFF));
    return out;
}

// A metafile: optional placeable header (100 by 50 pixels), the standard header, the records.
QByteArray wmf(bool placeable, const QByteArray& records, quint16 objects = 0, quint16 headerWords = 9)
{
    QByteArray b;
    if (placeable) {
        put32(b, 0x9AC6CDD7u);
        put16(b, 0);
        put16(b, 0);
        put16(b, 0);
        // At 1440 units to the inch, 1500 by 750 units are 100 by 50 pixels at 96 to the inch:
        // 1500 / 1440 * 96 = 100.
        put16(b, 1500);
        put16(b, 750);
        put16(b, 1440);
        put32(b, 0);
        quint16 sum = 0;
        // The checksum is the XOR of the ten 16-bit words before it. Going through quint8 matters
        // where char is signed: a byte such as 0xD7 would otherwise spread its sign over the high
        // byte.
        for (int i = 0; i < 20; i += 2)
            sum ^= quint16(quint8(b[i]) | (quint8(b[i + 1]) << 8));
        put16(b, sum);
    }
    put16(b, 1);
    put16(b, headerWords);
    put16(b, 0x0300);
    // Counted in 16-bit words, with the true header length of 9 even when the header field above
    // says otherwise, so that a case can spoil that one field alone.
    put32(b, quint32(9 + records.size() / 2));
    put16(b, objects);
    put32(b, 16);
    put16(b, 0);
    return b + records;
}
// A record opens with its own length in words: two for the length, one for the function, then the
// parameters, so four parameters make 7. The last argument replaces that length for the cases that
// lie about it.
QByteArray record(quint16 func, std::initializer_list<quint16> params, std::optional<quint32> words = std::nullopt)
{
    QByteArray b;
    put32(b, words.value_or(quint32(3 + params.size())));
    put16(b, func);
    for (quint16 p : params)
        put16(b, p);
    return b;
}
const QByteArray wmfEnd = record(0, {});

const QString officeBitmap = QStringLiteral("application/x-openoffice-bitmap;windows_formatname=\"Bitmap\"");
const QString officeWmf = QStringLiteral("application/x-openoffice-wmf;windows_formatname=\"Image WMF\"");

// How the clipboard would carry a case: the types another program would offer it as, and the
// bytes of each (an office bitmap is the DIB without the file header).
std::vector<std::pair<QString, QByteArray>> offersFor(const QByteArray& bytes, const char* kind)
{
    // The kind chooses the types here and plays no part when a case is opened from a file.
    // Dropping 14 bytes also drops the offset to the pixels, so for the office type the reader has
    // to work that place out from the DIB itself.
    const QString k = QString::fromLatin1(kind);
    if (k == "bmp")
        return { { "image/bmp", bytes }, { officeBitmap, bytes.mid(14) } };
    if (k == "wmf")
        return { { "image/x-wmf", bytes }, { officeWmf, bytes } };
    if (k == "bmp file") // without its file header nothing says where the table ends
        return { { "image/bmp", bytes } };
    if (k == "jpeg")
        return { { "image/jpeg", bytes } };
    if (k == "gif")
        return { { "image/gif", bytes } };
    return {}; // icons and cursors come from files only
}

struct Case {
    const char* name;
    QByteArray bytes;
    const char* kind;
    // Empty: refused. Otherwise the picture is readable in part and shown at this size. Pixels
    // that cannot be decoded at all are a refusal, even when the header reads well.
    QSize shown;
};

// The tests share this list and split it by the size at the end of each case: {} is an invalid
// QSize and stands for a refusal, while a real size sends the case to the test for pictures
// readable in part.
std::vector<Case> hostileCases()
{
    const QImage photo = kv::test::gradient(64, 48);
    const QByteArray jpeg = encoded(photo, "JPEG");
    // Start of the frame header and of the scan header. The offsets used below count from the
    // marker: the frame holds its height at 5 and its width at 7, the scan its number of
    // components at 4.
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    QByteArray jpegScanBroken = jpeg;
    // Starts 20 bytes past the marker, beyond a 14-byte scan header of three components, and stops
    // short of the last two bytes, so the headers and the end marker stay whole and only the coded
    // data suffers.
    for (qsizetype i = sos + 20; i < jpeg.size() - 2; i += 7)
        jpegScanBroken[i] = char(0xFF - (i & 0x0F));
    QByteArray jpegNoTables = jpeg; // the scan asks for Huffman tables never defined
    // The table choice of component i lies at 6 + 2 * i, so three components have theirs at 6, 8
    // and 10. 0x33 chooses table 3 for both kinds of coefficient.
    for (int i = 0; i < jpeg[sos + 4]; ++i)
        jpegNoTables[sos + 6 + 2 * i] = char(0x33);
    QByteArray jpegNoLines = jpeg;
    setBe16(jpegNoLines, sof + 5, 0);
    QByteArray jpegTooLarge = jpeg.left(sos + 40);
    // 32768 by 16377 is 536,641,536 pixels, or 2,146,566,144 bytes at 4 each. That is still under
    // 2^31, so a signed 32-bit count does not run over, and the limit itself has to refuse it. The
    // GIF and BMP cases use the same pair.
    setBe16(jpegTooLarge, sof + 5, 16377);
    setBe16(jpegTooLarge, sof + 7, 32768);

    const QByteArray pixels24(4 * 4 * 3, '\x7F');
    QByteArray table;
    for (int i = 0; i < 4; ++i)
        put32(table, quint32(i * 0x404040));

    // Codes past the table, a clear in the middle of nothing, and no end code.
    const QByteArray brokenLzw = QByteArray::fromHex("ffffffffff00ff0f0f0ff0f0");
    // Creates 600 pens in a metafile whose header declares a single object, then selects the last
    // pen and an index never filled, and deletes another such index.
    QByteArray overflowTable;
    for (int i = 0; i < 600; ++i)
        overflowTable += record(0x02FA, { 0, 1, 0, 0, 0 }); // a pen each, none deleted
    overflowTable += record(0x012D, { 599 }) + record(0x012D, { 65535 }) + record(0x01F0, { 40000 });

    return {
        // JPEG
        { "JPEG cut inside its headers", jpeg.left(sof + 4), "jpeg", {} },
        { "JPEG cut inside its scan", jpeg.left(sos + (jpeg.size() - sos) / 2), "jpeg", { 64, 48 } },
        { "JPEG with its scan overwritten", jpegScanBroken, "jpeg", { 64, 48 } },
        { "JPEG whose frame has no lines", jpegNoLines, "jpeg", {} },
        { "JPEG whose scan cannot be decoded at all", jpegNoTables, "jpeg", {} },
        { "JPEG of nothing but its signature", QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(40, '\0'), "jpeg", {} },
        { "JPEG just above the decoded-size limit", jpegTooLarge, "jpeg", {} },
        // GIF
        { "GIF with broken LZW data", gif(8, 8, 8, 8, 2, brokenLzw), "gif", {} },
        { "GIF with an impossible LZW code size", gif(8, 8, 8, 8, 15, goodLzw(64)), "gif", {} },
        { "GIF with a huge logical screen", gif(65535, 65535, 4, 4, 2, goodLzw(16)), "gif", {} },
        { "GIF just above the decoded-size limit", gif(32768, 16377, 4, 4, 2, goodLzw(16)), "gif", {} },
        { "GIF of 0 by 0", gif(0, 0, 0, 0, 2, goodLzw(0)), "gif", {} },
        // BMP
        { "BMP with a negative width", bmp(-4, 4, 24, pixels24), "bmp", {} },
        { "BMP with the most negative height", bmp(4, std::numeric_limits<qint32>::min(), 24, pixels24), "bmp", {} },
        { "BMP of enormous size", bmp(100000, 100000, 24, pixels24), "bmp", {} },
        { "BMP just above the decoded-size limit", bmp(32768, 16377, 32, pixels24), "bmp", {} },
        { "BMP of 0 by 0", bmp(0, 0, 24, pixels24), "bmp", {} },
        { "BMP whose bits offset lies past the end, with no bits", bmp(dibHeader(4, 4, 24), 5000u), "bmp", {} },
        // The file holds none of the pixels it points at; a DIB on the clipboard has no offset.
        { "BMP whose bits offset lies past the end", bmp(dibHeader(4, 4, 24) + pixels24, 5000u), "bmp file", {} },
        { "BMP whose bits offset points into its header", bmp(dibHeader(4, 4, 24) + pixels24, 20u), "bmp", { 4, 4 } },
        { "BMP whose header size lies", [&] {
              QByteArray b = bmp(4, 4, 24, pixels24);
              // Byte 14 is the first after the file header, the low byte of the info header's own
              // length. It goes from 40 to 200, more than the 88 bytes that follow the file
              // header.
              b[14] = char(200);
              return b;
          }(), "bmp", {} },
        { "BMP whose colour table claims four billion colours",
            bmp(dibHeader(4, 4, 8, 0, 0xFFFFFFFFu) + table + QByteArray(16, '\x01'), std::nullopt, 56), "bmp file", { 4, 4 } },
        { "RLE that runs past the rows",
            rle8(QByteArray::fromHex("ff01" "0002ffff" "0003010203" "ff02" "0000" "ff03" "0000" "ff01")), "bmp", { 4, 4 } },
        { "RLE whose literal runs past the end", rle8(QByteArray::fromHex("00ff0102")), "bmp", { 4, 4 } },
        { "RLE at a depth that has none", bmp(dibHeader(4, 4, 24, 1) + pixels24, std::nullopt), "bmp", {} },
        // ICO and CUR
        { "ICO whose directory counts more images than it holds", icon(1, 40, 600, 22, iconImage(16, 16)), "ico", {} },
        { "ICO whose image lies past the end", icon(1, 1, 600, 90000, iconImage(16, 16)), "ico", {} },
        { "ICO whose image is longer than the file", icon(1, 1, 0x7FFFFFFF, 22, iconImage(16, 16)), "ico", {} },
        { "ICO whose image is enormous", icon(1, 1, 200, 22, iconImage(100000, 100000)), "ico", {} },
        { "CUR whose image points into its directory", icon(2, 1, 600, 6, iconImage(16, 16)), "ico", {} },
        { "CUR with an empty directory", icon(2, 0, 600, 22, iconImage(16, 16)), "ico", {} },
        // Metafiles
        { "metafile cut inside its header", wmf(true, {}).left(30), "wmf", {} },
        { "metafile whose header size lies", wmf(false, wmfEnd, 0, 12), "wmf", {} },
        { "metafile whose record size lies", wmf(true, record(0x041B, { 700, 1400, 50, 100 }, 0x7FFFFFFF) + wmfEnd), "wmf",
            { 100, 50 } },
        { "metafile whose record size is zero", wmf(true, record(0x041B, { 700, 1400, 50, 100 }, 0) + wmfEnd), "wmf",
            { 100, 50 } },
        { "metafile whose object table overflows", wmf(true, overflowTable + wmfEnd, 1), "wmf", { 100, 50 } },
    };
}

class HostileTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        clipboard().clear();
    }
    void TearDown() override
    {
        clipboard().clear();
        ViewerTest::TearDown();
    }

    // The file is closed when it goes out of scope at the return, so the content is written out
    // before a command opens the path. EXPECT is used because ASSERT cannot leave a function that
    // returns a value.
    std::string write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName().toStdString();
    }

    // Everything a bad picture must leave alone.
    struct State {
        QImage area;
        bool h, v;
        int hMax, vMax, hValue;
        float left;
        QImage buffer;
        QStringList clipboardTypes;
        QByteArray clipboardFirst;
        bool operator==(const State& o) const
        {
            return area == o.area && h == o.h && v == o.v && hMax == o.hMax && vMax == o.vMax && hValue == o.hValue
                && left == o.left && buffer == o.buffer && clipboardTypes == o.clipboardTypes
                && clipboardFirst == o.clipboardFirst;
        }
    };
    State state()
    {
        const QMimeData* data = clipboard().mimeData();
        const QStringList types = data ? data->formats() : QStringList();
        return { viewingArea(), form->HScroll1.Visible(), form->VScroll1.Visible(), form->HScroll1.Max(),
            form->VScroll1.Max(), form->HScroll1.Value(), form->picPicture.Left(),
            kv::test::imageOf(form->picBuffer.picture()), types,
            types.isEmpty() ? QByteArray() : data->data(types.front()) };
    }
    // A picture on show as the mode shows it, scrolled at actual size, and one in the buffer.
    void showSomething(int mode)
    {
        form->Fittoscreen.setChecked(std::int16_t(mode));
        // The buffer gets 640 by 480 in both modes; at actual size the box then gets 1000 by 600,
        // scrolled by 40. A command that overwrites either one or resets the scrolling is thus
        // noticed.
        showFitted(kv::test::gradient(640, 480));
        if (mode == 0) {
            showActual(kv::test::gradient(1000, 600));
            form->HScroll1.setValue(40);
        }
    }
    // The commands as the user gives them, through the menu and so the toolkit's dispatch.
    void open(const std::string& path)
    {
        fakes.dialogs->openAnswers.push_back(path);
        kv::test::actionOf(form->mnufileOpen)->trigger();
        kv::test::processEvents();
    }
    void paste(const QString& type, const QByteArray& bytes)
    {
        auto* data = new QMimeData;
        data->setData(type, bytes);
        clipboard().setMimeData(data);
        kv::test::actionOf(form->mnuPaste)->trigger();
        kv::test::processEvents();
    }

    QTemporaryDir dir;
};

TEST_F(HostileTest, RefusedPictureOpensSilentlyAndChangesNothing)
{
    int n = 0;
    for (const Case& c : hostileCases()) {
        if (c.shown.isValid())
            continue;
        const std::string path = write(QString("case%1.pic").arg(n++), c.bytes);
        for (int mode : { 0, -1 }) {
            SCOPED_TRACE(testing::Message() << c.name << (mode ? ", fitted" : ", actual size"));
            showSomething(mode);
            clipboard().setText("the user's text");
            const State before = state();
            open(path);
            EXPECT_TRUE(fakes.dialogs->boxes.empty());
            EXPECT_TRUE(state() == before);
            fakes.dialogs->boxes.clear();
        }
    }
}

TEST_F(HostileTest, FolderAndUnreadableFileOpenSilentlyAndChangeNothing)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("a folder.bmp"));
    std::vector<std::string> paths = { dir.filePath("a folder.bmp").toStdString() };
    const std::string locked = write("locked.bmp", encoded(kv::test::gradient(30, 20), "BMP"));
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(locked), QFileDevice::Permissions()));
    if (access(locked.c_str(), R_OK) != 0)
        paths.push_back(locked); // root reads everything: then only the folder
    for (const std::string& path : paths) {
        for (int mode : { 0, -1 }) {
            SCOPED_TRACE(testing::Message() << path << (mode ? ", fitted" : ", actual size"));
            showSomething(mode);
            clipboard().setText("the user's text");
            const State before = state();
            open(path);
            EXPECT_TRUE(fakes.dialogs->boxes.empty());
            EXPECT_TRUE(state() == before);
        }
    }
    if (paths.size() == 1)
        GTEST_SKIP() << "running as root: every file is readable";
}

TEST_F(HostileTest, RefusedPicturePastedReportsTheErrorAndChangesNothing)
{
    for (const Case& c : hostileCases()) {
        if (c.shown.isValid())
            continue;
        for (const auto& [type, bytes] : offersFor(c.bytes, c.kind)) {
            for (int mode : { 0, -1 }) {
                SCOPED_TRACE(testing::Message() << c.name << " as " << type.toStdString()
                                                << (mode ? ", fitted" : ", actual size"));
                showSomething(mode);
                fakes.dialogs->boxes.clear();
                paste(type, bytes);
                const State before = state(); // the clipboard as the other program left it
                EXPECT_EQ(fakes.dialogs->boxes.size(), 1u);
                if (fakes.dialogs->boxes.size() != 1u)
                    continue;
                EXPECT_EQ(fakes.dialogs->boxes[0].prompt.rfind("The picture on the clipboard could not be shown: ", 0), 0u)
                    << fakes.dialogs->boxes[0].prompt;
                EXPECT_EQ(fakes.dialogs->boxes[0].title, "Korvanel");
                // A second paste checks that nothing changes. The display is set up again, and the
                // menu is used directly, since paste() would put the bytes on the clipboard anew
                // and hide a change to them.
                showSomething(mode);
                fakes.dialogs->boxes.clear();
                const State shown = state();
                kv::test::actionOf(form->mnuPaste)->trigger();
                kv::test::processEvents();
                EXPECT_EQ(fakes.dialogs->boxes.size(), 1u);
                EXPECT_TRUE(state() == shown);
                EXPECT_EQ(before.clipboardFirst, bytes);
            }
        }
    }
}

TEST_F(HostileTest, PictureReadableInPartIsShownAtItsOwnSizeByBothCommands)
{
    int n = 0;
    for (const Case& c : hostileCases()) {
        if (!c.shown.isValid())
            continue;
        SCOPED_TRACE(c.name);
        // At actual size the box takes the picture's size; when fitted it stays at the area's 389
        // by 277 and would say nothing about the picture.
        form->Fittoscreen.setChecked(0);
        fakes.dialogs->boxes.clear();
        open(write(QString("part%1.pic").arg(n++), c.bytes));
        EXPECT_TRUE(fakes.dialogs->boxes.empty());
        EXPECT_EQ(form->picPicture.ScaleWidth(), c.shown.width());
        EXPECT_EQ(form->picPicture.ScaleHeight(), c.shown.height());
        viewingArea(); // drawn, whatever it holds
        for (const auto& [type, bytes] : offersFor(c.bytes, c.kind)) {
            SCOPED_TRACE(type.toStdString());
            // No case is expected at 50 by 50, so the sizes below can only be right if the paste
            // took effect.
            showActual(kv::test::gradient(50, 50));
            paste(type, bytes);
            EXPECT_TRUE(fakes.dialogs->boxes.empty()) << (fakes.dialogs->boxes.empty() ? "" : fakes.dialogs->boxes[0].prompt);
            EXPECT_EQ(form->picPicture.ScaleWidth(), c.shown.width());
            EXPECT_EQ(form->picPicture.ScaleHeight(), c.shown.height());
            viewingArea();
        }
    }
}

} // namespace

TEST_F(HostileTest, AnyFailureInOpenOrPrintEndsTheCommandSilently)
{
    // 42 is no std::exception, so a handler for that base class alone would let it through; the
    // last entry adds the toolkit's own error.
    const std::function<void()> failures[] = {
        [] { throw std::bad_alloc(); },
        [] { throw std::runtime_error("a fault of some library"); },
        [] { throw 42; },
        [] { kv::raise(kv::ErrorNumber::PathFileAccess); },
    };
    int n = 0;
    for (const auto& fail : failures) {
        for (int mode : { 0, -1 }) {
            SCOPED_TRACE(testing::Message() << "failure " << n << (mode ? ", fitted" : ", actual size"));
            showSomething(mode);
            const State before = state();
            // The failure arises while a command has its dialog open. The file is a valid picture,
            // which leaves this hook as the one source of failure.
            fakes.dialogs->whileOpen = fail;
            open(write(QString("good%1.bmp").arg(n), encoded(kv::test::gradient(30, 20), "BMP")));
            fakes.dialogs->openAnswers.clear();
            kv::test::actionOf(form->mnufilePrint)->trigger();
            kv::test::processEvents();
            fakes.dialogs->whileOpen = nullptr;
            // The sum shows that the commands got as far as their dialogs; without it, a command
            // that did nothing at all would pass as silent too.
            EXPECT_EQ(fakes.dialogs->openRequests.size() + fakes.dialogs->printRequests, 2u);
            fakes.dialogs->openRequests.clear();
            fakes.dialogs->printRequests = 0;
            for (const auto& box : fakes.dialogs->boxes)
                ADD_FAILURE() << box.prompt;
            fakes.dialogs->boxes.clear();
            EXPECT_TRUE(state() == before);
        }
        ++n;
    }
}

TEST_F(HostileTest, NoMemoryForAHugeFileEndsOpenSilently)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs the address space that this test limits";
#endif
    // Just under the loader's limit on a file's size; sparse, so the disc holds none of it.
    const QString path = dir.filePath("huge.bmp");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("BM");
        ASSERT_TRUE(file.resize(qint64(1000) * 1024 * 1024));
    }
    auto attempt = [&] {
        // Room for everything but the file's bytes: reading them throws std::bad_alloc.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        // The address space in use now plus 256 MiB. Open can work within that, but the file's
        // 1000 MiB cannot be held.
        const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
        const rlimit limit { room, room };
        // Exit code 2 marks a limit that could not be set, so the test fails rather than passing
        // without having tried anything.
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(2);
        open(path.toStdString());
        // _Exit leaves at once, without destructors or exit handlers, which might themselves need
        // memory. 0 stands for no message box and 1 for at least one; a crash gives neither.
        std::_Exit(fakes.dialogs->boxes.empty() ? 0 : 1);
    };
    // The limit must not touch the other tests, so the attempt runs in a child process. In the
    // threadsafe style the child starts the program anew and runs this test from its beginning,
    // rather than carrying on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(attempt(), testing::ExitedWithCode(0), "");
}
