// SPDX-License-Identifier: MIT
// Start-up, the window's definition, and the ways out.
#include "viewer_fixture.h"
#include <QAction>
#include <QMenuBar>
#include <QToolTip>
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QStringList>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <span>
#include <utility>

using korvanel::instances::Form1;
using korvanel::instances::frmAbout;

namespace {

// The titles of the windows made while it lives: a window that is loaded and unloaded at once
// has been made all the same.
class WindowsMade : public QObject {
public:
    // Installed on the application object, the filter sees events sent to widgets the test holds
    // no pointer to, such as a dialog made inside a command.
    WindowsMade() { qApp->installEventFilter(this); }
    ~WindowsMade() override { qApp->removeEventFilter(this); }
    WindowsMade(const WindowsMade&) = delete;
    WindowsMade& operator=(const WindowsMade&) = delete;
    QStringList titles;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Null for receivers that are not widgets; the condition below tests it before using it.
        auto* widget = qobject_cast<QWidget*>(object);
        // isWindow() keeps out child widgets. The event comes when a title is set, shown or not,
        // so a window that never reaches the screen is still listed, and one titled twice is
        // listed twice.
        if (event->type() == QEvent::WindowTitleChange && widget && widget->isWindow())
            titles << widget->windowTitle();
        // False lets the event go on to its receiver; true would swallow it and change the
        // behaviour under test.
        return false;
    }
};

// Where a widget lies in its window, measured on the widgets themselves.
QRect placeInWindow(QWidget* widget) { return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()); }
// A pair compares by value and GoogleTest prints it readably when a check fails.
std::pair<int, int> corner(const QRect& r) { return { r.x(), r.y() }; }

} // namespace

// Checks the state Form_Load leaves behind: the splash copied into the viewing box, both bars
// hidden, no sound played and the About dialog not yet loaded.
TEST_F(ViewerTest, StartsMaximizedOnBlackWithTheSplashAndNoBars)
{
    QMainWindow* window = kv::test::windowOf(*form);
    EXPECT_EQ(window->windowTitle().toStdString(), "Korvanel");
    EXPECT_TRUE(window->isMaximized());
    EXPECT_TRUE(form->picPicture.picture().sameAs(form->picSplash.picture()));
    // The box sizes itself to its picture and has no border, so these are the splash's own pixel
    // sizes.
    EXPECT_EQ(form->picPicture.ScaleWidth(), 392);
    EXPECT_EQ(form->picPicture.ScaleHeight(), 281);
    EXPECT_EQ(form->picPicture.Left(), 0);
    EXPECT_FALSE(form->HScroll1.Visible());
    EXPECT_FALSE(form->VScroll1.Visible());
    // The check mark is a number, 0 for off and -1 for on, not a bool.
    EXPECT_EQ(form->Fittoscreen.Checked(), 0);
    EXPECT_FALSE(frmAbout.isLoaded());
    // 5895 by 4215 twips at 15 to the pixel is 393 by 281; the border takes 2 pixels on each side,
    // which leaves 389 by 277.
    EXPECT_EQ(form->picContainer.ScaleWidth(), 389);
    EXPECT_EQ(form->picContainer.ScaleHeight(), 277);
    EXPECT_TRUE(fakes.sound->played.empty());
}

TEST_F(ViewerTest, PanelIsCentredOnceInTheInnerArea)
{
    // Half the form less half the panel: 8145 / 2 = 4072.5 and 5955 / 2 = 2977.5 twips.
    EXPECT_FLOAT_EQ(form->Picture2.Left(), form->ScaleWidth() / 2 - 4072.5f);
    EXPECT_FLOAT_EQ(form->Picture2.Top(), form->ScaleHeight() / 2 - 2977.5f);
    EXPECT_EQ(form->Picture2.Width(), 8145);
    EXPECT_EQ(form->Picture2.ScaleHeight(), 5955);

    // The same on the widgets, apart from the sizes the code reads: the inner area is the
    // window below its menu bar, and the panel's margins match within the half pixel.
    QMainWindow* window = kv::test::windowOf(*form);
    QWidget* panelWidget = kv::test::widgetOf(form->Picture2);
    // QRect::bottom() is the last row inside the rectangle, not the one after it. A bar 22 pixels
    // high at the top has bottom 21, so the inner area starts at row 22.
    const int menuBottom = window->menuWidget()->geometry().bottom();
    const QRect inner(0, menuBottom + 1, window->width(), window->height() - menuBottom - 1);
    const QRect panel = placeInWindow(panelWidget);
    // 8145 / 15 = 543 and 5955 / 15 = 397 pixels.
    EXPECT_EQ(panel.size(), QSize(543, 397));
    // An odd remainder cannot be split evenly: 1024 - 543 leaves 481, so margins of 240 and 241
    // must pass.
    EXPECT_LE(std::abs((panel.left() - inner.left()) - (inner.right() - panel.right())), 1) << panel.x();
    EXPECT_LE(std::abs((panel.top() - inner.top()) - (inner.bottom() - panel.bottom())), 1) << panel.y();

    // Restoring or resizing the window afterwards leaves the panel where it is.
    const QSize maximized = window->size();
    window->showNormal();
    window->resize(500, 300);
    kv::test::processEvents(50);
    // Without a real change of size the next check would prove nothing, so the test stops here.
    ASSERT_NE(window->size(), maximized);
    EXPECT_EQ(corner(placeInWindow(panelWidget)), corner(panel));
}

TEST_F(ViewerTest, ScreenShowsBlackAroundThePanelAndTheSplashFromItsCorner)
{
    const QImage screen = kv::test::grab(*form);
    // Two pixels in from opposite corners, away from the centred panel, the form's own background
    // shows.
    EXPECT_EQ(screen.pixel(2, 2), qRgb(0, 0, 0));
    EXPECT_EQ(screen.pixel(screen.width() - 3, screen.height() - 3), qRgb(0, 0, 0));
    const QImage area = viewingArea();
    const QImage splash = kv::test::imageOf(form->picSplash.picture());
    // The viewing area is 389 by 277, so (388, 276) is its last pixel. Equal colours at equal
    // coordinates show the splash unscaled and starting at the corner.
    for (QPoint p : { QPoint(0, 0), QPoint(200, 140), QPoint(388, 276) })
        EXPECT_EQ(area.pixel(p), splash.pixel(p)) << p.x() << "," << p.y();
}

TEST_F(ViewerTest, MenusCarryTheirCaptionsAndShortcuts)
{
    struct Item {
        const kv::Menu& menu;
        const char* caption;
        const char* shortcut;
    };
    // Captions and shortcuts repeat those given in Form1's constructor, so a change there needs
    // the same change here.
    const Item items[] = { { form->mnufileOpen, "Open", "Ctrl+O" }, { form->mnufileCopy, "Copy", "Ctrl+C" },
        { form->mnuPaste, "Paste", "Ctrl+V" }, { form->mnufilePrint, "Print", "" }, { form->mnufileExit, "Exit", "Ctrl+E" },
        { form->Fittoscreen, "Fit To Screen", "" }, { form->About, "About", "F1" } };
    for (const Item& item : items) {
        QAction* action = kv::test::actionOf(item.menu);
        EXPECT_EQ(action->text().toStdString(), item.caption);
        EXPECT_EQ(action->shortcut().toString().toStdString(), item.shortcut) << item.caption;
    }
    EXPECT_TRUE(kv::test::actionOf(form->bar)->isSeparator());
    const auto menus = kv::test::windowOf(*form)->menuBar()->actions();
    // Stops the test before the indexing below could run past the end of the list.
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), "File");
    EXPECT_EQ(menus[1]->text(), "Options");
    EXPECT_EQ(menus[2]->text(), "Help");
    EXPECT_EQ(kv::test::widgetOf(form->cmdOpen)->toolTip(), "Open a file");
    EXPECT_EQ(kv::test::widgetOf(form->Command1)->toolTip(), "Exit Program");
}

// The command is called directly. The checks ask the default instances, not form, which points at
// the viewer just unloaded.
TEST_F(ViewerTest, ExitUnloadsBothWindowsWithoutASound)
{
    form->About_Click();
    ASSERT_TRUE(frmAbout.isLoaded());
    form->mnufileExit_Click();
    EXPECT_FALSE(Form1.isLoaded());
    EXPECT_FALSE(frmAbout.isLoaded());
    EXPECT_TRUE(fakes.sound->played.empty());
}

TEST_F(ViewerTest, ExitWithTheDialogNeverOpenedDoesNotLoadIt)
{
    // The lambdas capture this and read form only when called, so they follow the new pointer set
    // in each round.
    const std::pair<const char*, std::function<void()>> ways[] = {
        { "File > Exit", [this] { kv::test::actionOf(form->mnufileExit)->trigger(); } },
        { "the Exit button", [this] { static_cast<QAbstractButton*>(kv::test::widgetOf(form->Command1))->click(); } },
    };
    for (const auto& [name, exit] : ways) {
        SCOPED_TRACE(name);
        // The first way out unloads the viewer, so the second round has to get it again.
        form = &Form1.get();
        kv::test::processEvents();
        // Made after the viewer has loaded and its events have run, so its own title is not
        // recorded and what is listed comes from the exit.
        WindowsMade made;
        exit();
        kv::test::processEvents();
        EXPECT_FALSE(Form1.isLoaded());
        EXPECT_TRUE(made.titles.isEmpty()) << made.titles.join(", ").toStdString();
        EXPECT_FALSE(frmAbout.isLoaded());
    }
}

TEST_F(ViewerTest, ExitButtonPlaysTheExitSoundToItsEndFirst)
{
    form->About_Click();
    // Both windows stay loaded, the viewer shown, until the sound has ended.
    bool loadedWhilePlaying = false;
    // Runs inside the click below, while the fake plays. The flag starts false, so a sound that is
    // never played fails the test too.
    fakes.sound->whilePlaying = [&] {
        loadedWhilePlaying = Form1.isLoaded() && frmAbout.isLoaded() && kv::test::windowOf(*form)->isVisible();
    };
    static_cast<QAbstractButton*>(kv::test::widgetOf(form->Command1))->click();
    EXPECT_TRUE(loadedWhilePlaying);
    // Command1_Click joins folder and name with a backslash; the player receives a forward slash.
    ASSERT_EQ(fakes.sound->played, std::vector<std::string> { "/opt/korvanel/Exit.wav" });
    EXPECT_EQ(fakes.sound->defaults, 0);
    EXPECT_FALSE(Form1.isLoaded());
    EXPECT_FALSE(frmAbout.isLoaded());
}

TEST_F(ViewerTest, ExitButtonWithTheSoundMissingPlaysTheDefaultSound)
{
    // Makes the fake treat the sound file as one it cannot play. Command1_Click ignores the
    // outcome, so the viewer must still unload.
    fakes.sound->playAll = false;
    kv::App.setPath("/");
    form->Command1_Click();
    // A folder at the root gives two separators, passed as they are.
    ASSERT_EQ(fakes.sound->played, std::vector<std::string> { "//Exit.wav" });
    EXPECT_EQ(fakes.sound->defaults, 1);
    EXPECT_FALSE(Form1.isLoaded());
}

TEST_F(ViewerTest, CloseBoxUnloadsTheViewerAloneAndTheProgramRunsOn)
{
    form->About_Click();
    // Closing the window does not pass through mnufileExit_Click, the command that unloads the
    // dialog as well.
    kv::test::windowOf(*form)->close();
    kv::test::processEvents();
    EXPECT_FALSE(Form1.isLoaded());
    EXPECT_TRUE(frmAbout.isLoaded());
}

TEST_F(ViewerTest, AboutTwiceShowsOneDialog)
{
    kv::test::actionOf(form->About)->trigger();
    // The address is kept to show that the second command reaches the same instance instead of
    // making another.
    korvanel::frmAbout* first = &frmAbout.get();
    kv::test::actionOf(form->About)->trigger();
    EXPECT_EQ(&frmAbout.get(), first);
    EXPECT_TRUE(kv::test::windowOf(*first)->isVisible());
}

// The focus starts on the skin panel, where Space does nothing; Tab follows the definition's
// order, picture boxes and the clock included, and passes over the hidden controls.
TEST_F(ViewerTest, FocusStartsOnTheSkinPanelAndTabFollowsTheDefinitionsOrder)
{
    using kv::test::widgetOf;
    QMainWindow* window = kv::test::windowOf(*form);
    ASSERT_EQ(window->focusWidget(), widgetOf(form->Picture2));
    // On a focused button Space would be a click: Open would play a sound and ask for a file, Exit
    // would unload the viewer.
    QTest::keyClick(window->focusWidget(), Qt::Key_Space);
    kv::test::processEvents(50);
    EXPECT_TRUE(fakes.sound->played.empty());
    EXPECT_TRUE(fakes.dialogs->openRequests.empty());
    EXPECT_TRUE(Form1.isLoaded());
    EXPECT_EQ(window->focusWidget(), widgetOf(form->Picture2));

    // Tab indexes 1 to 5, then back to 0, the skin panel. The scroll bars, 6 and 7, are hidden
    // here; picBuffer and picSplash, 8 and 9, stay hidden in both lists.
    const kv::Control* const hiddenBars[] = { &form->Command1, &form->cmdOpen, &form->UserControl11, &form->picContainer,
        &form->picPicture, &form->Picture2 };
    const kv::Control* const shownBars[] = { &form->Command1, &form->cmdOpen, &form->UserControl11, &form->picContainer,
        &form->picPicture, &form->HScroll1, &form->VScroll1, &form->Picture2 };
    // Both lists end on the skin panel where the focus began, so the second call starts from the
    // same place as the first.
    auto followTabs = [&](std::span<const kv::Control* const> order, const char* what) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(window->focusWidget(), widgetOf(*order[i])) << what << ", after " << i + 1 << " tabs";
        }
    };
    followTabs(hiddenBars, "scroll bars hidden");
    // 600 by 400 exceeds the 389 by 277 area both ways, so both bars appear.
    showActual(kv::test::gradient(600, 400));
    ASSERT_TRUE(form->HScroll1.Visible() && form->VScroll1.Visible());
    followTabs(shownBars, "scroll bars shown");
    // Shift+Tab goes back the same way.
    QTest::keyClick(window->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    // The focus was back on the skin panel, index 0; one step back wraps to the last visible
    // control, index 7.
    EXPECT_EQ(window->focusWidget(), widgetOf(form->VScroll1));
}
