// SPDX-License-Identifier: MIT
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include "picture_p.h"
#include <gtest/gtest.h>
#include <kv/error.h>
#include <kv/picture.h>
#include <widget_access.h>

namespace {

// A 2 by 1 GIF: a red and a blue pixel.
const unsigned char tinyGif[] = { 'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF, 0x2C, 0, 0,
    0, 0, 2, 0, 1, 0, 0, 0x02, 0x02, 0x44, 0x0A, 0x00, 0x3B };

class LoaderTest : public ::testing::Test {
protected:
    std::string write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName().toStdString();
    }
    std::string save(const QString& name, const QImage& image, const char* format)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format));
        return write(name, bytes);
    }
    static kv::ErrorNumber errorOf(const std::string& path)
    {
        try {
            kv::LoadPicture(path);
        } catch (const kv::Error& e) {
            return e.number();
        }
        return kv::ErrorNumber(0);
    }
    QTemporaryDir dir;
};

TEST_F(LoaderTest, DecodesEachFormatAtItsOwnSize)
{
    const QImage picture = kv::test::gradient(40, 30);
    const kv::Picture bmp = kv::LoadPicture(save("a.bmp", picture, "BMP"));
    EXPECT_EQ(bmp.type(), kv::PictureType::Bitmap);
    EXPECT_EQ(kv::test::imageOf(bmp), picture);

    const kv::Picture jpeg = kv::LoadPicture(save("a.jpg", picture, "JPEG"));
    EXPECT_EQ(jpeg.width(), 40);
    EXPECT_EQ(jpeg.height(), 30);

    const kv::Picture gif = kv::LoadPicture(write("a.gif", QByteArray(reinterpret_cast<const char*>(tinyGif), sizeof tinyGif)));
    ASSERT_EQ(gif.width(), 2);
    EXPECT_EQ(kv::test::imageOf(gif).pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(kv::test::imageOf(gif).pixel(1, 0), qRgb(0, 0, 255));
}

TEST_F(LoaderTest, GifWithoutImageDataOpensAsABlankScreen)
{
    // A 3 by 2 logical screen with a white background colour, then the trailer: a transparent
    // picture of the screen's size, not a refusal and not the background colour.
    const unsigned char blank[] = { 'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x80, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x3B };
    const kv::Picture gif = kv::LoadPicture(write("blank.gif", QByteArray(reinterpret_cast<const char*>(blank), sizeof blank)));
    ASSERT_EQ(gif.width(), 3);
    ASSERT_EQ(gif.height(), 2);
    EXPECT_TRUE(kv::detail::dataOf(gif)->hasAlpha);
    EXPECT_EQ(kv::detail::dataOf(gif)->fullImage().pixel(2, 1), 0u);
}

TEST_F(LoaderTest, FailuresAreTheToolkitsErrors)
{
    const QImage picture = kv::test::gradient(40, 30);
    QByteArray truncatedHeader = QByteArray("BM") + QByteArray(10, '\0');
    struct Case {
        std::string path;
        kv::ErrorNumber error;
    };
    const Case cases[] = {
        { dir.filePath("none.bmp").toStdString(), kv::ErrorNumber::FileNotFound },
        { "", kv::ErrorNumber::FileNotFound },
        { dir.path().toStdString(), kv::ErrorNumber::PathFileAccess },
        { write("words.txt", "not a picture at all"), kv::ErrorNumber::InvalidPicture },
        { write("empty.bmp", ""), kv::ErrorNumber::InvalidPicture },
        { write("short.bmp", truncatedHeader), kv::ErrorNumber::InvalidPicture },
        // PNG is no picture the viewer opens.
        { save("a.png", picture, "PNG"), kv::ErrorNumber::InvalidPicture },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.path), c.error) << c.path;
}

TEST_F(LoaderTest, UnreadableFileIsAnAccessError)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const std::string path = save("locked.bmp", kv::test::gradient(4, 4), "BMP");
    QFile::setPermissions(QString::fromStdString(path), QFileDevice::Permissions());
    EXPECT_EQ(errorOf(path), kv::ErrorNumber::PathFileAccess);
}

TEST_F(LoaderTest, HugeDeclaredSizeIsRefusedWithoutDecoding)
{
    // A JPEG header claiming 60000 by 60000 pixels: far beyond the decoded-size limit.
    QImage small = kv::test::gradient(16, 16);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "JPEG");
    const int sof = bytes.indexOf("\xFF\xC0");
    ASSERT_GT(sof, 0);
    bytes[sof + 5] = char(0xEA), bytes[sof + 6] = char(0x60); // height 60000
    bytes[sof + 7] = char(0xEA), bytes[sof + 8] = char(0x60); // width 60000
    EXPECT_EQ(errorOf(write("huge.jpg", bytes)), kv::ErrorNumber::OutOfMemory);
}

QByteArray jpegBytes(const QImage& image, bool progressive)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// Where the n-th scan header (SOS) starts.
qsizetype scanHeader(const QByteArray& bytes, int n)
{
    qsizetype at = -1;
    for (int i = 0; i < n; ++i)
        at = bytes.indexOf("\xFF\xDA", at + 1);
    return at;
}

TEST_F(LoaderTest, JpegOfWhichNothingDecodesIsRefused)
{
    // The header parses, but the scan asks for Huffman tables that the file never defines.
    QByteArray bytes = jpegBytes(kv::test::gradient(40, 30), false);
    const qsizetype sos = scanHeader(bytes, 1);
    ASSERT_GT(sos, 0);
    const int components = bytes[sos + 4];
    for (int i = 0; i < components; ++i)
        bytes[sos + 6 + 2 * i] = char(0x33);
    EXPECT_EQ(errorOf(write("noscan.jpg", bytes)), kv::ErrorNumber::InvalidPicture);
}

TEST_F(LoaderTest, JpegDecodedInPartIsBlackWhereNothingWasDecoded)
{
    // A progressive JPEG whose second scan is broken: the first decodes, so the picture is
    // taken, but no decoder gives rows of it. Freed memory of the picture's size, filled with
    // a colour, lies ready for the allocator to hand out again.
    const QSize size(40, 30);
    QByteArray bytes = jpegBytes(kv::test::gradient(size.width(), size.height()), true);
    const qsizetype sos = scanHeader(bytes, 2);
    ASSERT_GT(sos, 0);
    const int components = bytes[sos + 4];
    bytes[sos + 5 + 2 * components] = char(64); // spectral start past the last coefficient
    const std::string path = write("broken.jpg", bytes);
    for (int round = 0; round < 2; ++round) {
        const kv::Picture picture = kv::LoadPicture(path);
        ASSERT_EQ(QSize(picture.width(), picture.height()), size);
        for (int i = 0; i < 8; ++i)
            std::vector<char>(std::size_t(size.width() * size.height() * 4), char(0x5A));
        const QImage image = picture.data()->fullImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
    }
}

TEST_F(LoaderTest, CopiesOfAPictureShareIt)
{
    const kv::Picture a = kv::LoadPicture(save("a.bmp", kv::test::gradient(8, 8), "BMP"));
    const kv::Picture b = a;
    EXPECT_TRUE(a.sameAs(b));
    EXPECT_TRUE(kv::LoadPicture().isEmpty());
}

} // namespace

namespace {

// A metafile opened as a file draws itself, on its white page: into its own pixels, and crisply
// at any scale.
TEST(MetafilePicture, DrawsItselfOnWhiteAtItsOwnSizeAndScaled)
{
    const QString path = QStringLiteral(KORVANEL_CORPUS_DIR "/wmf/libwmf/examples/fjftest.wmf");
    if (!QFile::exists(path))
        GTEST_SKIP() << "no corpus";
    const kv::Picture picture = kv::LoadPicture(path.toStdString());
    ASSERT_EQ(picture.type(), kv::PictureType::Metafile);
    ASSERT_GT(picture.width(), 0);
    auto inkOf = [](const QImage& image) {
        int ink = 0;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                ink += image.pixel(x, y) != qRgb(255, 255, 255);
        return ink;
    };
    const QImage own = picture.data()->fullImage();
    ASSERT_EQ(own.size(), QSize(picture.width(), picture.height()));
    EXPECT_EQ(own.pixel(0, 0), qRgb(255, 255, 255));
    const int drawn = inkOf(own);
    EXPECT_GT(drawn, 10);

    // Drawn again after its pixels were made, it is still drawn as vectors, not a scaled bitmap,
    // and onto white whatever lies below.
    QImage twice(own.size() * 2, QImage::Format_ARGB32_Premultiplied);
    twice.fill(Qt::black);
    QPainter painter(&twice);
    picture.data()->draw(painter, QRectF(QPointF(0, 0), QSizeF(twice.size())), QRectF(QPointF(0, 0), QSizeF(own.size())));
    painter.end();
    EXPECT_EQ(twice.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_GT(inkOf(twice), drawn);
}

} // namespace
