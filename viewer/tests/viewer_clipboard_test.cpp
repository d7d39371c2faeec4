// SPDX-License-Identifier: MIT
// File > Paste and File > Copy over the clipboard that other programs share.
#include "viewer_fixture.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <kv/clipboard.h>
#include <kv/error.h>
#include <kv/msgbox.h>
#include <functional>
#include <clipboard_samples.h>
#include <clipboard_types.h>
#include <string_view>

namespace {

QClipboard& clipboard() { return *QApplication::clipboard(); }

QByteArray png(const QImage& image) { return kv::test::encodedAs(image, "PNG"); }

// Puts the given types on the clipboard, as another program would offer them.
void offer(const std::vector<std::pair<QString, QByteArray>>& types)
{
    // The clipboard takes ownership in setMimeData and deletes the object once its content is
    // replaced, so the object is made with plain new and never deleted here.
    auto* data = new QMimeData;
    for (const auto& [type, bytes] : types)
        data->setData(type, bytes);
    clipboard().setMimeData(data);
}

const QString officeWmf = QStringLiteral("application/x-openoffice-wmf;windows_formatname=\"Image WMF\"");

} // namespace

// Loads the viewer through ViewerTest and adds Paste, Copy and a snapshot of the display. The
// clipboard outlives a single test, so it is emptied on both sides of each one; otherwise a
// picture or text left by one test could decide what the next one pastes.
class ClipboardTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        clipboard().clear();
    }
    void TearDown() override
    {
        clipboard().clear();
        ViewerTest::TearDown();
    }

    // What the window shows and holds, to see that a command changed nothing or alike.
    struct Display {
        // The grabbed pixels catch a moved or redrawn picture that the sizes and maxima below
        // would miss. The bars' values are not held, so a test that cares about them has to check
        // them itself.
        QImage area;
        bool hBar, vBar;
        int hMax, vMax;
        float width, height;
    };
    Display display()
    {
        // Braced initialisers are evaluated from left to right, so viewingArea() comes first and
        // handles the pending events before the bars and sizes are read. Moving it further down
        // could pair an up-to-date image with older settings.
        return { viewingArea(), form->HScroll1.Visible(), form->VScroll1.Visible(), form->HScroll1.Max(),
            form->VScroll1.Max(), form->picPicture.ScaleWidth(), form->picPicture.ScaleHeight() };
    }
    static void expectSame(const Display& a, const Display& b)
    {
        EXPECT_TRUE(a.area == b.area);
        EXPECT_EQ(a.hBar, b.hBar);
        EXPECT_EQ(a.vBar, b.vBar);
        EXPECT_EQ(a.hMax, b.hMax);
        EXPECT_EQ(a.vMax, b.vMax);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
    }
    // Pastes as the user does, through the menu (and so through the toolkit's dispatch).
    void paste()
    {
        kv::test::actionOf(form->mnuPaste)->trigger();
        kv::test::processEvents();
    }
    void copy()
    {
        kv::test::actionOf(form->mnufileCopy)->trigger();
        kv::test::processEvents();
    }
    // The clipboard's PNG, as another program takes it.
    static QImage clipboardPng()
    {
        const QMimeData* data = clipboard().mimeData();
        // QImage's comparison also takes the pixel format into account, and a PNG decoder picks
        // its own, so the result is brought to RGB32 before tests compare it. Missing or
        // unreadable data gives a null image, which equals no real picture.
        return data ? QImage::fromData(data->data("image/png"), "PNG").convertToFormat(QImage::Format_RGB32) : QImage();
    }
};

TEST_F(ClipboardTest, NoPictureOnTheClipboardWarnsAndLeavesEverythingAsItWas)
{
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        { "empty", [] { clipboard().clear(); } },
        { "text only", [] { clipboard().setText("a few words"); } },
        { "an unknown type", [] { offer({ { "application/x-something", "bytes" } }); } },
    };
    for (const auto& [name, fill] : cases) {
        SCOPED_TRACE(name);
        showActual(kv::test::gradient(1000, 600));
        // A position away from 0 makes a reset of the scrolling visible; Display does not hold the
        // value, hence the separate check at the end of the round.
        form->HScroll1.setValue(40);
        const kv::Picture buffer = form->picBuffer.picture();
        const Display before = display();
        // The fake dialogs collect the boxes of the whole test, so without this the second round
        // would find two.
        fakes.dialogs->boxes.clear();
        fill();
        paste();
        ASSERT_EQ(fakes.dialogs->boxes.size(), 1u);
        EXPECT_EQ(fakes.dialogs->boxes[0].prompt, "No bitmap in the clipboard!");
        EXPECT_EQ(fakes.dialogs->boxes[0].buttons, 48);
        EXPECT_EQ(fakes.dialogs->boxes[0].title, "Korvanel");
        expectSame(display(), before);
        EXPECT_TRUE(form->picBuffer.picture().sameAs(buffer));
        EXPECT_EQ(form->HScroll1.Value(), 40);
    }
}

TEST_F(ClipboardTest, PastedBitmapShowsAsAnOpenedPictureOfItsSizeAndMode)
{
    struct Case {
        QSize size;
        bool fit;
        bool bars;
    };
    // The viewing area is 389 by 277. At actual size 1000 by 600 exceeds it both ways and needs
    // the bars, while 200 by 100 lies inside it. Fitted pictures need none, not even 120 by 300,
    // which is taller than the area.
    const Case cases[] = {
        { { 1000, 600 }, false, true },
        { { 200, 100 }, false, false },
        { { 1000, 600 }, true, false },
        { { 120, 300 }, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << (c.fit ? " fit" : " actual"));
        const QImage picture = kv::test::gradient(c.size.width(), c.size.height());
        form->Fittoscreen.setChecked(c.fit ? -1 : 0);
        // A small picture goes first, so the display has to change for the checks below to hold.
        // Both helpers leave the mode alone, which is why the check mark is set separately.
        c.fit ? showFitted(kv::test::gradient(50, 50)) : showActual(kv::test::gradient(50, 50));
        offer({ { "text/plain", "not a picture" }, { "image/png", png(picture) } });
        paste();
        EXPECT_TRUE(fakes.dialogs->boxes.empty());
        EXPECT_TRUE(kv::test::imageOf(form->picBuffer.picture()) == picture);
        EXPECT_EQ(form->HScroll1.Visible(), c.bars);
        EXPECT_EQ(form->VScroll1.Visible(), c.bars);
        const Display pasted = display();

        // A second paste of the same content gives the same display.
        form->HScroll1.setValue(form->HScroll1.Max());
        // The bar stands at its maximum here, so this paste has to bring the picture back to its
        // corner. That tells something even with the bars hidden: a picture 200 pixels wide gets a
        // maximum of 200, which moves it wholly out of view.
        paste();
        expectSame(display(), pasted);

        // The same as the picture shown by the display operations directly.
        c.fit ? showFitted(picture) : showActual(picture);
        expectSame(display(), pasted);
    }
    EXPECT_TRUE(fakes.dialogs->boxes.empty());
}

TEST_F(ClipboardTest, SwitchingFitToScreenKeepsThePastedDisplayUntilTheNextPaste)
{
    const QImage picture = kv::test::gradient(1000, 600);
    offer({ { "image/png", png(picture) } });
    paste();
    const Display actual = display();
    // The handler is called directly and flips the mode from 0 to -1. It must leave the picture on
    // show alone; the new mode counts from the next paste on.
    form->Fittoscreen_Click();
    ASSERT_EQ(form->Fittoscreen.Checked(), -1);
    expectSame(display(), actual);

    paste();
    EXPECT_FALSE(form->HScroll1.Visible());
    const Display fitted = display();
    showFitted(picture);
    expectSame(display(), fitted);
}

TEST_F(ClipboardTest, MetafileAloneIsShownWithoutAWarning)
{
    const QByteArray wmf = kv::test::smallWmf();
    QTemporaryDir dir;
    QFile file(dir.filePath("rect.wmf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wmf);
    file.close();
    kv::Picture loaded;
    try {
        // The load has two uses: a failure means that this build cannot read metafiles and the
        // test is skipped, and a success gives the picture whose size and display the pasted ones
        // are compared with.
        loaded = kv::LoadPicture(file.fileName().toStdString());
    } catch (const kv::Error&) {
        GTEST_SKIP() << "metafiles cannot be loaded in this build";
    }
    // Every name that programs give a metafile; the office flavour by its prefix alone.
    QStringList types = { officeWmf, QStringLiteral("application/x-openoffice-wmf;windows_formatname=\"Image WMF \"") };
    for (const std::string_view type : kv::clipboard_types::metafiles)
        types << QString::fromLatin1(type.data(), qsizetype(type.size()));
    for (const QString& type : types) {
        SCOPED_TRACE(type.toStdString());
        // 600 by 500 is larger than the area both ways and brings up the bars, so finding them
        // hidden after the paste shows that they were arranged anew for the metafile.
        showActual(kv::test::gradient(600, 500));
        offer({ { type, wmf } });
        EXPECT_EQ(kv::Clipboard.GetFormat(kv::vbCFBitmap), 0);
        EXPECT_EQ(kv::Clipboard.GetFormat(kv::vbCFMetafile), -1);
        paste();
        EXPECT_TRUE(fakes.dialogs->boxes.empty());
        EXPECT_EQ(form->picBuffer.picture().type(), kv::PictureType::Metafile);
        EXPECT_EQ(form->picPicture.picture().width(), loaded.width());
        EXPECT_EQ(form->picPicture.picture().height(), loaded.height());
        EXPECT_FALSE(form->HScroll1.Visible());
        const Display pasted = display();
        form->picPicture = loaded;
        form->ArrangeScrollBars();
        expectSame(display(), pasted);
    }
}

TEST_F(ClipboardTest, BitmapIsTakenBeforeAMetafileOfferedBesideIt)
{
    const QImage picture = kv::test::gradient(80, 60);
    // The metafile stands first. QMimeData lists types in the order they were added, so a choice
    // by order would take the metafile and fail the type check below.
    offer({ { officeWmf, kv::test::smallWmf() }, { "image/png", png(picture) } });
    paste();
    EXPECT_TRUE(fakes.dialogs->boxes.empty());
    EXPECT_EQ(form->picBuffer.picture().type(), kv::PictureType::Bitmap);
    EXPECT_TRUE(kv::test::imageOf(form->picPicture.picture()) == picture);
}

TEST_F(ClipboardTest, BitmapsInTheTypesOtherProgramsOfferAreAccepted)
{
    const QImage picture = kv::test::gradient(64, 40);
    const QByteArray bmp = kv::test::encodedAs(picture, "BMP");
    // The office suite's bitmap is a DIB: the BMP file without its 14-byte file header.
    const std::pair<QString, QByteArray> offers[] = {
        { "image/bmp", bmp },
        { "image/x-MS-BMP", bmp },
        { "application/x-openoffice-bitmap;windows_formatname=\"Bitmap\"", bmp.mid(14) },
    };
    for (const auto& [type, bytes] : offers) {
        SCOPED_TRACE(type.toStdString());
        offer({ { type, bytes } });
        paste();
        EXPECT_TRUE(fakes.dialogs->boxes.empty());
        EXPECT_TRUE(kv::test::imageOf(form->picPicture.picture()) == picture);
    }
}

TEST_F(ClipboardTest, AnUntrappedErrorIsShownByTheToolkitAndTheViewerGoesOn)
{
    // A type that promises a bitmap but holds none: GetData fails inside the command.
    offer({ { "image/png", "not a PNG at all" } });
    const kv::Picture before = form->picPicture.picture();
    paste();
    ASSERT_EQ(fakes.dialogs->boxes.size(), 1u);
    EXPECT_EQ(fakes.dialogs->boxes[0].prompt,
        "The picture on the clipboard could not be shown: it is damaged or of an unknown kind. (Error 481: Invalid "
        "picture)");
    EXPECT_EQ(fakes.dialogs->boxes[0].buttons, kv::vbExclamation);
    EXPECT_EQ(fakes.dialogs->boxes[0].title, "Korvanel");
    EXPECT_TRUE(form->picPicture.picture().sameAs(before));

    const QImage picture = kv::test::gradient(90, 70);
    offer({ { "image/png", png(picture) } });
    paste();
    // Still the one box of the failed paste: the list is not cleared between the two, so another
    // box would make the count 2.
    EXPECT_EQ(fakes.dialogs->boxes.size(), 1u);
    EXPECT_TRUE(kv::test::imageOf(form->picPicture.picture()) == picture);
}

TEST_F(ClipboardTest, CopyPutsTheBoxsWholeDrawingOnTheClipboard)
{
    struct Case {
        const char* name;
        std::function<QImage()> show; // shows something and answers what Copy must take
    };
    const Case cases[] = {
        { "right after start", [this] { return kv::test::imageOf(form->picSplash.picture()); } },
        { "at actual size, scrolled",
            [this] {
                // Scrolling by 300 and 200 hides part of the picture, yet the expected image is
                // the full 1000 by 600: Copy takes the box's drawing, not the part in view.
                const QImage picture = kv::test::gradient(1000, 600);
                showActual(picture);
                form->HScroll1.setValue(300);
                form->VScroll1.setValue(200);
                return picture;
            } },
        { "fitted",
            [this] {
                showFitted(kv::test::gradient(640, 480));
                // When fitted, the box is as large as the viewing area, 389 by 277, so the grabbed
                // area is the whole drawing, background included.
                return viewingArea();
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard().setText("the user's text");
        const QImage expected = c.show();
        copy();
        EXPECT_TRUE(fakes.dialogs->boxes.empty());
        const QMimeData* data = clipboard().mimeData();
        ASSERT_NE(data, nullptr);
        EXPECT_FALSE(data->hasText());
        // Only the types whose bytes we write: no application/x-qt-image, for which Qt's X11
        // layer would offer every type it can write.
        EXPECT_EQ(data->formats(), QStringList({ "image/png", "image/bmp" }));
        EXPECT_FALSE(data->hasImage());
        const QImage copied = clipboardPng();
        EXPECT_TRUE(copied == expected) << copied.width() << "x" << copied.height();
        EXPECT_TRUE(QImage::fromData(data->data("image/bmp"), "BMP").convertToFormat(QImage::Format_RGB32) == expected);
    }
}

TEST_F(ClipboardTest, CopyThatFailsLeavesTheClipboardAsItWas)
{
    // A drawing of 30000 by 30000 pixels is too large to hold.
    form->picPicture.setWidth(30000);
    // At 4 bytes a pixel, 30000 by 30000 comes to 3,600,000,000 bytes, more than a signed 32-bit
    // size can count (2,147,483,647).
    form->picPicture.setHeight(30000);
    clipboard().setText("the user's text");
    copy();
    ASSERT_EQ(fakes.dialogs->boxes.size(), 1u);
    EXPECT_EQ(fakes.dialogs->boxes[0].prompt, 
              "The picture box's drawing could not be made: it is too large to hold in memory. "
              "(Error 7: Out of memory)");
    // The drawing has to be made before the clipboard is touched; emptying the clipboard first
    // would lose the user's text when memory runs out.
    EXPECT_EQ(clipboard().text().toStdString(), "the user's text");
}

TEST_F(ClipboardTest, SplashIsCopiedAtItsOwnSize)
{
    copy();
    EXPECT_EQ(clipboardPng().size(), QSize(392, 281));
}

TEST_F(ClipboardTest, EachTypeIsEncodedOncePerCopy)
{
    showActual(kv::test::gradient(700, 500));
    copy();
    const QMimeData* data = clipboard().mimeData();
    ASSERT_NE(data, nullptr);
    for (const char* type : { "image/png", "image/bmp" }) {
        SCOPED_TRACE(type);
        // This copy stays alive while the addresses are compared below, so its buffer cannot be
        // freed and used again by a second encoding. QByteArray shares its bytes between copies,
        // so equal addresses mean the very same data.
        const QByteArray first = data->data(type);
        ASSERT_FALSE(first.isEmpty());
        // The same bytes handed out again, not encoded anew.
        EXPECT_EQ(data->data(type).constData(), first.constData());
    }
    // A new copy is encoded afresh.
    const QByteArray before = data->data("image/png");
    showActual(kv::test::gradient(300, 200));
    copy();
    // The clipboard is asked again because the new copy has replaced the QMimeData that the
    // earlier pointer refers to. The bytes taken before are a QByteArray of their own and stay
    // valid.
    const QByteArray after = clipboard().mimeData()->data("image/png");
    EXPECT_NE(after, before);
    EXPECT_EQ(QImage::fromData(after, "PNG").size(), QSize(300, 200));
}

TEST_F(ClipboardTest, FittedDrawingCopiedPastesBackAtTheAreasSize)
{
    showFitted(kv::test::gradient(640, 480));
    const QImage drawing = viewingArea();
    copy();
    // Actual size, so that Paste shows the copied drawing pixel for pixel. The 1000 by 600 picture
    // then takes the drawing's place, so the drawing can only come back from the clipboard.
    form->Fittoscreen.setChecked(0);
    showActual(kv::test::gradient(1000, 600));
    paste();
    EXPECT_TRUE(fakes.dialogs->boxes.empty());
    EXPECT_EQ(form->picPicture.ScaleWidth(), 389);
    EXPECT_EQ(form->picPicture.ScaleHeight(), 277);
    EXPECT_FALSE(form->HScroll1.Visible());
    EXPECT_TRUE(viewingArea() == drawing);
}
