// SPDX-License-Identifier: MIT
// The clipboard's own PNG writer, read back by Qt's reader (libpng checks every CRC and the
// zlib checksum).
#include "png_writer_p.h"
#include <QImage>
#include <QRandomGenerator>
#include <gtest/gtest.h>

TEST(PngWriter, ReadsBackAsTheSamePicture)
{
    struct Case {
        const char* name;
        QSize size;
        bool alpha;
    };
    // Tall pictures are deflated in several bands, joined into one stream.
    const Case cases[] = {
        { "one pixel", { 1, 1 }, false },
        { "small with alpha", { 7, 3 }, true },
        { "several bands", { 1500, 2000 }, false },
        { "several bands with alpha", { 2501, 900 }, true },
        { "one wide row", { 9000, 1 }, false },
    };
    QRandomGenerator random(14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(c.size, c.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int noise = int(random.bounded(16));
                line[x] = qRgba((x + noise) & 255, (y * 3 + noise) & 255, (x ^ y) & 255,
                    c.alpha ? (x * 7 + y) & 255 : 255);
            }
        }
        const QByteArray png = kv::detail::writePng(image);
        ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage back = QImage::fromData(png, "PNG");
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.hasAlphaChannel(), c.alpha);
        EXPECT_TRUE(back.convertToFormat(image.format()) == image);
    }
    EXPECT_TRUE(kv::detail::writePng(QImage()).isEmpty());
}
