// SPDX-License-Identifier: MIT
// The Open command: sound, dialog, loading, and the two displays.
#include "viewer_fixture.h"
#include <QAction>
#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Runs the Open command against a fake dialog and a fake sound player, and checks what the form
// shows afterwards. A test writes a file into a temporary directory, queues its path as the
// dialog's answer, runs the command and reads the sizes of the two picture boxes and the scroll
// bars. The answer has to be queued before the command runs, because the dialog takes it while the
// command is under way.
class OpenTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        // A fatal failure here keeps the test body from running without a directory to write to.
        ASSERT_TRUE(dir.isValid());
    }
    std::string save(const QString& name, const QImage& image, const char* format)
    {
        // The format argument decides the encoding, not the suffix, so a name and its content can
        // be made to disagree.
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path.toStdString();
    }
    std::string write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The QFile closes as it goes out of scope, so the bytes are on disk before the command
        // reads them.
        return file.fileName().toStdString();
    }
    void answer(const std::string& path) { fakes.dialogs->openAnswers.push_back(path); }

    // What the user sees, and what the next display rests on.
    struct State {
        QImage area;
        bool h, v;
        int hMax, vMax;
        QImage buffer;
        bool operator==(const State& o) const
        {
            return area == o.area && h == o.h && v == o.v && hMax == o.hMax && vMax == o.vMax && buffer == o.buffer;
        }
    };
    State state()
    {
        // The values must follow the order of State's fields, since this is aggregate
        // initialisation.
        return { viewingArea(), form->HScroll1.Visible(), form->VScroll1.Visible(), form->HScroll1.Max(),
            form->VScroll1.Max(), kv::test::imageOf(form->picBuffer.picture()) };
    }

    QTemporaryDir dir;
};

TEST_F(OpenTest, EveryWayPlaysTheSoundThenShowsTheSameDialog)
{
    fakes.sound->playAll = true;
    std::vector<std::size_t> soundsBeforeDialog;
    // Counts the sounds at the moment the dialog is up. 1, 2, 3 means one sound per opening,
    // played first; a sound played after the dialog would give 0, 1, 2.
    fakes.dialogs->whileOpen = [&] { soundsBeforeDialog.push_back(fakes.sound->played.size()); };
    static_cast<QAbstractButton*>(kv::test::widgetOf(form->cmdOpen))->click();
    kv::test::actionOf(form->mnufileOpen)->trigger();
    form->mnufileOpen_Click();
    ASSERT_EQ(fakes.dialogs->openRequests.size(), 3u);
    EXPECT_EQ(soundsBeforeDialog, (std::vector<std::size_t> { 1, 2, 3 }));
    for (const auto& sound : fakes.sound->played)
        EXPECT_EQ(sound, "/opt/korvanel/Sound.wav");
    const auto& request = fakes.dialogs->openRequests.front();
    EXPECT_EQ(request.title, "Open");
    EXPECT_EQ(request.entries,
        (std::vector<std::string> { "All Picture Files|*.gif;*.jpg;*.bmp;*.ico;*.cur;*.wmf", "GIF|*.gif", "BMP|*.bmp",
            "JPG|*.jpg", "ICO|*.ico", "WMF|*.wmf", "CUR|*.cur", "All Files|*.*" }));
    EXPECT_EQ(form->cdcOpen.CancelError(), -1);
}

TEST_F(OpenTest, MissingSoundPlaysTheDefaultAndTheDialogStillOpens)
{
    fakes.sound->playAll = false;
    form->cmdOpen_Click();
    EXPECT_EQ(fakes.sound->defaults, 1);
    EXPECT_EQ(fakes.dialogs->openRequests.size(), 1u);
}

TEST_F(OpenTest, CancelBlankNamesAndUnloadableFilesChangeNothing)
{
    showActual(kv::test::gradient(1000, 600));
    // Scrolling by 40 puts the picture at Left -40, so a failed open that reset the position would
    // be noticed.
    form->HScroll1.setValue(40);
    const State before = state();
    const std::string text = write("notes.txt", "just some words\n");
    for (int mode : { 0, -1 }) {
        form->Fittoscreen.setChecked(std::int16_t(mode));
        // Cancel, an empty name, blanks, a text file, a missing file and a directory: six answers,
        // which the loop's count must match.
        fakes.dialogs->openAnswers = { std::nullopt, std::string(), std::string("   "), text,
            dir.filePath("missing.bmp").toStdString(), dir.path().toStdString() };
        for (int i = 0; i < 6; ++i) {
            form->cmdOpen_Click();
            EXPECT_TRUE(state() == before) << "mode " << mode << " answer " << i;
            EXPECT_EQ(form->picPicture.Left(), -40);
        }
    }
    EXPECT_TRUE(fakes.dialogs->boxes.empty());
}

TEST_F(OpenTest, NameWithSpacesReachesTheLoaderUnchanged)
{
    const QImage picture = kv::test::gradient(120, 80);
    // Trimming either end of the name would point at a file that does not exist, and the width
    // would not become 120.
    answer(save(" spaced .bmp ", picture, "BMP"));
    form->cmdOpen_Click();
    EXPECT_EQ(form->picPicture.ScaleWidth(), 120);
    EXPECT_EQ(form->cdcOpen.FileName(), dir.filePath(" spaced .bmp ").toStdString());
}

TEST_F(OpenTest, LargePictureAtActualSizeShowsBothBars)
{
    answer(save("big.jpg", kv::test::gradient(1000, 600), "JPEG"));
    form->cmdOpen_Click();
    EXPECT_EQ(form->picPicture.ScaleWidth(), 1000);
    EXPECT_TRUE(form->HScroll1.Visible());
    EXPECT_TRUE(form->VScroll1.Visible());
    // The range is the picture less the 389 by 277 viewing area: 1000 - 389 = 611 and 600 - 277 =
    // 323.
    EXPECT_EQ(form->HScroll1.Max(), 611);
    EXPECT_EQ(form->VScroll1.Max(), 323);
}

TEST_F(OpenTest, FittedOpenTwiceGivesTheSameDisplayAndActualSizeAfterKeepsTheBuffer)
{
    const std::string path = save("wide.bmp", kv::test::gradient(640, 480), "BMP");
    // From a picture at actual size, with both bars shown.
    showActual(kv::test::gradient(1000, 600));
    ASSERT_TRUE(form->HScroll1.Visible() && form->VScroll1.Visible());
    form->Fittoscreen_Click();
    answer(path);
    form->cmdOpen_Click();
    EXPECT_FALSE(form->HScroll1.Visible());
    EXPECT_FALSE(form->VScroll1.Visible());
    // Fitted, the buffer holds the picture at its own 640 while the visible box is 389 wide.
    EXPECT_EQ(form->picBuffer.ScaleWidth(), 640);
    EXPECT_EQ(form->picPicture.ScaleWidth(), 389);
    const State first = state();
    answer(path);
    form->cmdOpen_Click();
    EXPECT_TRUE(state() == first);

    form->Fittoscreen_Click();
    answer(save("small.bmp", kv::test::gradient(50, 40), "BMP"));
    form->cmdOpen_Click();
    EXPECT_EQ(form->picPicture.ScaleWidth(), 50);
    EXPECT_EQ(form->picPicture.ScaleHeight(), 40);
    // Opening at actual size leaves the buffer alone, so it still has the width of the earlier
    // picture, not 50.
    EXPECT_EQ(form->picBuffer.ScaleWidth(), 640);
}

TEST_F(OpenTest, PicturesAreKnownByTheirContentNotTheirName)
{
    const QImage picture = kv::test::gradient(64, 48);
    answer(save("really-a-jpeg.bmp", picture, "JPEG"));
    form->cmdOpen_Click();
    EXPECT_EQ(form->picPicture.ScaleWidth(), 64);
    EXPECT_EQ(form->picPicture.ScaleHeight(), 48);
}

} // namespace
