// SPDX-License-Identifier: MIT
// Pictures on show: at their own size with the bars, fitted into the area, and the mode.
#include "viewer_fixture.h"
#include <QAbstractButton>
#include <QAction>
#include <QScrollBar>
#include <QTemporaryDir>
#include <kv/error.h>
#include <kv/stretch_blt.h>

namespace {
QColor at(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }
// Compares channel by channel, the tolerance included, since smooth scaling may shift a colour
// slightly. With a tolerance of 3, a red of 100 matches 97 to 103.
bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}
} // namespace

TEST_F(ViewerTest, LargePictureShowsBothBarsScrollingToItsLastColumnAndRow)
{
    const QImage picture = kv::test::gradient(1000, 600);
    showActual(picture);
    EXPECT_TRUE(form->HScroll1.Visible());
    EXPECT_TRUE(form->VScroll1.Visible());
    // A maximum is the picture's size less the area's: 1000 - 389 = 611 and 600 - 277 = 323.
    EXPECT_EQ(form->HScroll1.Max(), 611);
    EXPECT_EQ(form->VScroll1.Max(), 323);

    form->HScroll1.setValue(611);
    form->VScroll1.setValue(323);
    EXPECT_EQ(form->picPicture.Left(), -611);
    EXPECT_EQ(form->picPicture.Top(), -323);
    const QImage area = viewingArea();
    // At the maxima the area's last pixel shows the picture's last one: 611 + 388 = 999 and 323 +
    // 276 = 599.
    EXPECT_EQ(area.pixel(388, 276), picture.pixel(999, 599));
    EXPECT_EQ(area.pixel(0, 0), picture.pixel(611, 323));
}

TEST_F(ViewerTest, NarrowPictureHidesTheBarsAndSetsOnlyTheHorizontalMaximum)
{
    // 77 is a marker: finding it again at the end shows that the vertical maximum was not written.
    // The horizontal one becomes 200, the picture's own width rather than a difference from the
    // area's.
    form->VScroll1.setMax(77);
    showActual(kv::test::gradient(200, 100));
    EXPECT_FALSE(form->HScroll1.Visible());
    EXPECT_FALSE(form->VScroll1.Visible());
    EXPECT_EQ(form->HScroll1.Max(), 200);
    EXPECT_EQ(form->VScroll1.Max(), 77);
}

TEST_F(ViewerTest, BarsMoveThePictureByArrowsTrackAndDrag)
{
    showActual(kv::test::gradient(1000, 600));
    auto* bar = static_cast<QScrollBar*>(kv::test::widgetOf(form->HScroll1));
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(form->picPicture.Left(), -50);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(form->picPicture.Left(), -51);

    // A drag moves the picture at every Scroll, and Change comes once at its end.
    int changes = 0;
    auto change = form->HScroll1.Change;
    // The viewer's own handler is kept and called from the counting one; without that call the
    // picture would no longer follow a Change.
    form->HScroll1.Change = [&] { ++changes; change(); };
    bar->setSliderDown(true);
    bar->setSliderPosition(300);
    EXPECT_EQ(form->picPicture.Left(), -300);
    bar->setSliderPosition(310);
    EXPECT_EQ(form->picPicture.Left(), -310);
    EXPECT_EQ(changes, 0);
    // The release ends the drag and so brings the single Change; the picture already stands at
    // -310 and has to stay there.
    bar->setSliderDown(false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(form->picPicture.Left(), -310);
}

TEST_F(ViewerTest, NewPictureIsShownFromItsTopLeftCorner)
{
    showActual(kv::test::gradient(1000, 600));
    form->HScroll1.setValue(100);
    form->VScroll1.setValue(50);
    const QImage second = kv::test::gradient(640, 480);
    showFitted(second);
    EXPECT_EQ(form->picPicture.Left(), 0);
    EXPECT_EQ(form->picPicture.Top(), 0);
    EXPECT_EQ(form->HScroll1.Value(), 0);
    EXPECT_FALSE(form->HScroll1.Visible());
}

struct FittedCase {
    // The drawn size comes from scaling by the smaller of 389 / width and 277 / height. For 640 by
    // 480 that is 277 / 480 = 0.577, which gives 369.3 by 277, so 369 by 277.
    int width, height, drawnWidth, drawnHeight;
};

class FittedDisplayTest : public ViewerTest, public ::testing::WithParamInterface<FittedCase> {};

TEST_P(FittedDisplayTest, DrawsTheScaledPictureWholeOnTheBackground)
{
    const FittedCase c = GetParam();
    const QImage picture = kv::test::gradient(c.width, c.height);
    showFitted(picture);
    EXPECT_EQ(form->picPicture.ScaleWidth(), 389);
    EXPECT_EQ(form->picPicture.ScaleHeight(), 277);
    // The scaled picture is drawn on the box, not assigned to it: the box's picture stays empty
    // and the pixels are found in Image(), while the buffer keeps the unscaled original.
    EXPECT_TRUE(form->picPicture.picture().isEmpty());
    EXPECT_EQ(form->picBuffer.ScaleWidth(), c.width);

    const QImage area = viewingArea();
    auto colour = [&](int x, int y) { return at(area, x, y).name().toStdString(); };
    // The bottom right pixel serves as the background sample. Each size in the list below leaves a
    // strip free at the right or the bottom, so the drawing does not cover it; a size in the
    // area's own proportions would.
    const std::string back = QColor(kv::test::imageOf(form->picPicture.Image()).pixel(388, 276)).name().toStdString();
    // Corners of the drawn rectangle hold the picture's corners; the first column and row past
    // it hold the background (the picture's blue never is).
    EXPECT_TRUE(near(at(area, 0, 0), picture.pixel(0, 0), 3)) << colour(0, 0);
    EXPECT_TRUE(near(at(area, c.drawnWidth - 1, c.drawnHeight - 1), picture.pixel(c.width - 1, c.height - 1), 3))
        << colour(c.drawnWidth - 1, c.drawnHeight - 1);
    if (c.drawnWidth < 389) {
        EXPECT_NE(colour(c.drawnWidth - 1, c.drawnHeight / 2), back);
        EXPECT_EQ(colour(c.drawnWidth, c.drawnHeight / 2), back);
    }
    if (c.drawnHeight < 277) {
        EXPECT_NE(colour(c.drawnWidth / 2, c.drawnHeight - 1), back);
        EXPECT_EQ(colour(c.drawnWidth / 2, c.drawnHeight), back);
    }
}

// Halves are rounded to the even number: 778 by 389 scales by 0.5 to a height of 194.5, expected
// as 194, and 279 by 554 to a width of 139.5, expected as 140. The test names built at the end may
// hold only letters, digits and underscores, and must differ from each other.
INSTANTIATE_TEST_SUITE_P(Sizes, FittedDisplayTest,
    ::testing::Values(FittedCase { 640, 480, 369, 277 }, FittedCase { 480, 640, 208, 277 }, FittedCase { 500, 500, 277, 277 },
        FittedCase { 778, 389, 389, 194 }, FittedCase { 279, 554, 140, 277 }, FittedCase { 100, 50, 389, 194 }),
    [](const auto& row) { return std::to_string(row.param.width) + "x" + std::to_string(row.param.height); });

TEST_F(ViewerTest, FittedPictureIsScaledSmoothly)
{
    // A checkerboard of single pixels: smooth scaling blends it into greys, nearest-neighbour
    // scaling keeps it black and white.
    const struct {
        QSize size, drawn;
        bool drawnOn; // the buffer holds a drawing rather than a picture
    } cases[] = { { { 640, 480 }, { 369, 277 }, false }, { { 100, 50 }, { 389, 194 }, false },
        { { 640, 480 }, { 369, 277 }, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "x" + std::to_string(c.size.height()) + (c.drawnOn ? " drawn" : ""));
        QImage board(c.size, QImage::Format_RGB32);
        for (int y = 0; y < board.height(); ++y)
            for (int x = 0; x < board.width(); ++x)
                board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        if (c.drawnOn) {
            form->picPicture = kv::test::pictureOf(board);
            form->picBuffer = kv::test::pictureOf(board);
            const int w = c.size.width(), h = c.size.height();
            // Copying the box onto the buffer at equal size leaves the pixels as they were but
            // turns the buffer into something drawn on, which DrawFitted has to scale as smoothly
            // as a plain picture.
            kv::StretchBlt(form->picBuffer.hDC(), 0, 0, w, h, form->picPicture.hDC(), 0, 0, w, h, kv::SRCCOPY);
            form->DrawFitted();
        } else {
            showFitted(board);
        }
        const QImage area = viewingArea();
        int pure = 0, all = 0;
        // The outermost ring of pixels is left out, where the drawing meets its edge. For 369 by
        // 277 that leaves 367 * 275 = 100925 pixels, of which fewer than 25231 may be nearly black
        // or white.
        for (int y = 1; y < c.drawn.height() - 1; ++y)
            for (int x = 1; x < c.drawn.width() - 1; ++x, ++all)
                pure += qGray(area.pixel(x, y)) < 24 || qGray(area.pixel(x, y)) > 231;
        EXPECT_LT(pure, all / 4) << pure << " of " << all << " pixels black or white";
    }
}

TEST_F(ViewerTest, FitToScreenFlipsOnlyTheCheckMark)
{
    showActual(kv::test::gradient(1000, 600));
    form->HScroll1.setValue(120);
    kv::test::actionOf(form->Fittoscreen)->trigger();
    EXPECT_EQ(form->Fittoscreen.Checked(), -1);
    EXPECT_TRUE(kv::test::actionOf(form->Fittoscreen)->isChecked());
    EXPECT_TRUE(form->HScroll1.Visible());
    EXPECT_EQ(form->picPicture.Left(), -120);
    EXPECT_EQ(form->picPicture.ScaleWidth(), 1000);
    kv::test::actionOf(form->Fittoscreen)->trigger();
    EXPECT_EQ(form->Fittoscreen.Checked(), 0);
    EXPECT_FALSE(kv::test::actionOf(form->Fittoscreen)->isChecked());
}

TEST_F(ViewerTest, OverflowingMaximumReachesTheCallerWithEarlierWritesStanding)
{
    form->picPicture.setWidth(70000);
    form->picPicture.setHeight(100);
    try {
        form->ArrangeScrollBars();
        FAIL() << "no overflow";
    } catch (const kv::Error& e) {
        EXPECT_EQ(e.number(), kv::ErrorNumber::Overflow);
    }
    // The horizontal bar was made visible before the overflow was raised, and that write is not
    // undone.
    EXPECT_TRUE(form->HScroll1.Visible());
    EXPECT_FALSE(form->VScroll1.Visible());
}
