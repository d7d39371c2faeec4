// SPDX-License-Identifier: MIT
// A metafile draws only its ink. It is shown, copied and printed on the white page it was drawn
// for, at its own size and fitted; pictures of other kinds keep the box's black back colour.
#include "viewer_fixture.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <clipboard_samples.h>
#include <kv/error.h>
#include <print_to_pdf.h>

namespace {

bool white(QRgb c) { return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240; }
bool dark(QRgb c) { return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60; }

// 120 by 60 pixels: a black rectangle from (40, 20) to (80, 40), drawn with a black brush of its
// own, and nothing behind it.
QByteArray inkOnly()
{
    return kv::test::placeableWmf({ 120, 60 },
        {
            { 0x02FC, 0, 0, 0, 0 },          // CreateBrushIndirect: solid black
            { 0x012D, 0 },                   // SelectObject
            { 0x041B, 600, 1200, 300, 600 }, // Rectangle: bottom, right, top, left
        });
}

class MetafileTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        QApplication::clipboard()->clear();
        ViewerTest::TearDown();
    }
    std::string write(const QByteArray& bytes)
    {
        QFile file(dir.filePath("ink.wmf"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName().toStdString();
    }
    void run(kv::Menu& item)
    {
        kv::test::actionOf(item)->trigger();
        kv::test::processEvents();
    }
    void open(const std::string& path, int mode)
    {
        form->Fittoscreen.setChecked(std::int16_t(mode));
        fakes.dialogs->openAnswers.push_back(path);
        run(form->mnufileOpen);
        ASSERT_TRUE(fakes.dialogs->boxes.empty());
    }
    static QImage clipboardPicture()
    {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        return data ? QImage::fromData(data->data("image/png"), "PNG").convertToFormat(QImage::Format_RGB32) : QImage();
    }

    QTemporaryDir dir;
    kv::test::PrintToPdf pdf;
};

TEST_F(MetafileTest, InkIsShownCopiedAndPrintedOnWhiteAtBothSizes)
{
    const std::string path = write(inkOnly());
    try {
        kv::LoadPicture(path);
    } catch (const kv::Error&) {
        GTEST_SKIP() << "metafiles cannot be loaded in this build";
    }
    const struct {
        const char* name;
        int mode;
        QPoint page[2]; // on the picture's page, away from the ink
        QPoint ink;     // inside the rectangle
        QPoint box;     // in the box, outside the picture: the back colour, or none
        QSize copied;   // the box's drawing
    } cases[] = {
        { "actual size", 0, { { 5, 5 }, { 114, 54 } }, { 60, 30 }, { -1, -1 }, { 120, 60 } },
        // Scaled to 389 by 194: the rest of the box below it keeps the black.
        { "fitted", -1, { { 10, 10 }, { 380, 185 } }, { 195, 97 }, { 10, 260 }, { 389, 277 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(path, c.mode);
        run(form->mnufileCopy);
        const QImage copied = clipboardPicture();
        ASSERT_EQ(copied.size(), c.copied);
        const QImage shown = viewingArea();
        for (const QImage& image : { shown, copied }) {
            for (const QPoint& p : c.page)
                EXPECT_TRUE(white(image.pixel(p))) << p.x() << "," << p.y() << ": " << std::hex << image.pixel(p);
            EXPECT_TRUE(dark(image.pixel(c.ink)));
            if (c.box.x() >= 0) {
                EXPECT_EQ(image.pixel(c.box), qRgb(0, 0, 0));
            }
        }
    }

    // Printed at its own size: on paper, only the ink shows, not a black block of the picture's size.
    if (!kv::test::canRenderPdf())
        GTEST_SKIP() << "pdftoppm is not installed";
    open(path, 0);
    fakes.dialogs->printAnswers.push_back(kv::UserDialogs::PrintChoice {});
    run(form->mnufilePrint);
    ASSERT_EQ(pdf.output->jobs().size(), 1u);
    const auto pages = kv::test::renderPdf(pdf.output->jobs()[0]);
    ASSERT_EQ(pages.size(), 1u);
    const QRect ink = kv::test::inkBounds(pages[0]);
    EXPECT_NEAR(ink.width(), 41, 2);
    EXPECT_NEAR(ink.height(), 21, 2);
}

TEST_F(MetafileTest, AFormulaFromADocumentCanBeRead)
{
    const QString path = QStringLiteral(KORVANEL_CORPUS_DIR "/wmf/libwmf/examples/formula1.wmf");
    if (!QFile::exists(path))
        GTEST_SKIP() << "no corpus";
    open(path.toStdString(), 0);
    const QSize size(int(form->picPicture.ScaleWidth()), int(form->picPicture.ScaleHeight()));
    ASSERT_EQ(size, QSize(222, 41));
    const QImage shown = viewingArea().copy(QRect(QPoint(0, 0), size));
    int paper = 0, ink = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            paper += white(shown.pixel(x, y));
            ink += dark(shown.pixel(x, y));
        }
    EXPECT_GT(paper, shown.width() * shown.height() * 3 / 4);
    EXPECT_GT(ink, 100);
}

TEST_F(MetafileTest, TransparentPartsOfABitmapAreNotMadeWhite)
{
    QImage picture(60, 40, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    for (int y = 10; y < 30; ++y)
        for (int x = 20; x < 40; ++x)
            picture.setPixel(x, y, qRgb(255, 255, 255));
    // At its own size the box's black shows through; fitted, the buffer's grey that was copied.
    showActual(picture);
    EXPECT_EQ(viewingArea().pixel(3, 3), qRgb(0, 0, 0));
    showFitted(picture);
    const QImage fitted = viewingArea();
    EXPECT_FALSE(white(fitted.pixel(3, 3)));
    EXPECT_TRUE(white(fitted.pixel(194, 130)));
}

} // namespace
