// SPDX-License-Identifier: MIT
// The About dialog: its window, controls, keys, focus and web-site button.
#include "about_fixture.h"
#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTest>
#include <widget_access.h>

namespace {

using korvanel::instances::frmAbout;
using kv::test::widgetOf;
using kv::test::windowOf;

// Tests the About dialog as a user meets it, through real Qt widgets that receive clicks and key
// presses and are compared with expected places, colours and pixels. Tests call show(), which
// loads the dialog and makes its window active, then look behind the kv controls at their widgets.
// What leaves the program is caught by the fakes of the base fixture, whose lists of boxes,
// addresses and started programs tell which action ran. Loops that need a fresh Form_Load unload
// the dialog at the end of each turn, since a loaded dialog keeps its captions.
class AboutDialogTest : public AboutTest {
protected:
    // Help > About: loads and shows the dialog.
    korvanel::frmAbout& show()
    {
        // Events are handled once after showing and once after activating. The focus tests need an
        // active window, because QApplication::focusWidget() is null without one.
        frmAbout.Show();
        kv::test::processEvents();
        QApplication::setActiveWindow(windowOf(frmAbout.get()));
        kv::test::processEvents();
        return frmAbout.get();
    }
    static QRect placeOn(const kv::Form& form, const kv::Control& control)
    {
        // The position is taken relative to the central widget, so the window's frame and title
        // bar do not count and it can be compared with the places given in the constructor.
        QWidget* w = widgetOf(control);
        return QRect(w->mapTo(windowOf(form)->centralWidget(), QPoint(0, 0)), w->size());
    }
    // The available area leaves out space kept by the desktop, such as a panel, so this can differ
    // from the centre of the whole screen.
    static QPoint screenCentre(QWidget* window) { return window->screen()->availableGeometry().center(); }
    // The cast is not checked at run time: it relies on the widget behind a CommandButton being a
    // QAbstractButton.
    static QAbstractButton* button(const kv::CommandButton& b) { return static_cast<QAbstractButton*>(widgetOf(b)); }
};

TEST_F(AboutDialogTest, LoadFillsInCaptionTitleAndVersionFromTheApplication)
{
    struct Case {
        const char* title;
        std::int16_t major, minor, revision;
        const char* caption;
        const char* version;
    };
    // The second case has a number of two digits, and the third an empty title, for which the
    // caption keeps the blank after "About".
    const Case cases[] = { { "Korvanel", 1, 0, 0, "About Korvanel", "Version 1.0.0" },
        { "Korvanel", 2, 10, 3, "About Korvanel", "Version 2.10.3" }, { "", 0, 0, 0, "About ", "Version 0.0.0" } };
    for (const Case& c : cases) {
        kv::App.setTitle(c.title);
        kv::App.setVersion(c.major, c.minor, c.revision);
        korvanel::frmAbout& about = show();
        EXPECT_EQ(about.Caption(), c.caption);
        EXPECT_EQ(windowOf(about)->windowTitle().toStdString(), c.caption);
        EXPECT_EQ(about.lblTitle.Caption(), c.title);
        EXPECT_EQ(about.lblVersion.Caption(), c.version);
        // Without this the next turn would find the dialog still loaded, Form_Load would not run,
        // and the captions of the case before would remain.
        kv::Unload(frmAbout);
        kv::test::processEvents();
    }
}

TEST_F(AboutDialogTest, IsAFixedCentredDialogWithoutMinMaxOrTaskbarButton)
{
    korvanel::frmAbout& about = show();
    QMainWindow* window = windowOf(about);
    // The inner size of 5730 by 3360 at 15 units to a pixel gives 382 by 224.
    EXPECT_EQ(window->centralWidget()->size(), QSize(382, 224));
    EXPECT_EQ(kv::test::grab(about).size(), QSize(382, 224));
    // Equal smallest and largest sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_EQ(window->windowType(), Qt::Tool) << "no taskbar button";
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(window->isVisible());
    const QPoint centre = window->frameGeometry().center();
    // One pixel of difference is allowed because the centre of an even width or height falls
    // between two pixels and is rounded.
    EXPECT_LE((centre - screenCentre(window)).manhattanLength(), 1);
    EXPECT_FALSE(window->windowIcon().isNull());
}

TEST_F(AboutDialogTest, EveryControlLiesAtItsPlaceWithItsColoursAndFonts)
{
    korvanel::frmAbout& about = show();
    const QColor panel(0, 192, 192), black(0, 0, 0);
    const QPalette system = QApplication::palette();
    struct LabelCase {
        const kv::Label& label;
        QRect place;
        bool opaque;
        QColor back, fore;
        const char* face;  // null: the toolkit's default font
        double points;
        int weight;
    };
    // The places are the constructor's numbers divided by 15: Label1 at 735, 1620 with size 4560
    // by 450 becomes 49, 108 with 304 by 30. Label1 is the one label that is not opaque, so it has
    // no back colour to compare. lblVersion is given no fore colour and is expected in the
    // palette's button text colour.
    const LabelCase labels[] = {
        { about.Label1, { 49, 108, 304, 30 }, false, {}, system.color(QPalette::HighlightedText), nullptr, 0, QFont::Normal },
        { about.lblDescription, { 71, 64, 259, 33 }, true, panel, black, "System", 9.75, QFont::Bold },
        { about.lblTitle, { 72, 8, 259, 32 }, true, panel, black, "Verdana", 18, QFont::Bold },
        { about.lblVersion, { 72, 40, 259, 15 }, true, panel, system.color(QPalette::ButtonText), "System", 9.75, QFont::Bold },
        { about.lblDisclaimer, { 73, 160, 201, 15 }, true, panel, black, nullptr, 0, QFont::Normal },
    };
    // QFontInfo tells which family is really used after substitution, whereas QFont::family() only
    // repeats the name that was asked for.
    const QString sans = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    for (const LabelCase& c : labels) {
        auto* label = static_cast<QLabel*>(widgetOf(c.label));
        const std::string name = c.label.Caption();
        EXPECT_EQ(placeOn(about, c.label), c.place) << name;
        EXPECT_EQ(label->autoFillBackground(), c.opaque) << name;
        // A label that is not opaque shows the form through itself, so its window colour has no
        // visible meaning.
        if (c.opaque) {
            EXPECT_EQ(label->palette().color(QPalette::Window), c.back) << name;
        }
        EXPECT_EQ(label->palette().color(QPalette::WindowText), c.fore) << name;
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft) << name;
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << name;
        const QFont font = label->font();
        EXPECT_EQ(font.weight(), c.weight) << name;
        if (c.face) {
            // Neither face is installed here: the desktop's sans serif at the same size.
            ASSERT_FALSE(QFontDatabase::families().contains(c.face, Qt::CaseInsensitive));
            EXPECT_EQ(QFontInfo(font).family(), sans) << name;
            EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points) << name;
        } else {
            EXPECT_EQ(font.family(), QApplication::font().family()) << name;
            EXPECT_DOUBLE_EQ(font.pointSizeF(), QApplication::font().pointSizeF()) << name;
        }
    }
    struct ButtonCase {
        const kv::CommandButton& button;
        QRect place;
        const char* caption;
    };
    const ButtonCase buttons[] = { { about.Command1, { 97, 184, 153, 25 }, "Go to Web Site" },
        { about.cmdOK, { 284, 160, 84, 23 }, "OK" }, { about.cmdSysInfo, { 285, 184, 83, 23 }, "&System Info..." } };
    for (const ButtonCase& c : buttons) {
        EXPECT_EQ(placeOn(about, c.button), c.place) << c.caption;
        EXPECT_EQ(c.button.Caption(), c.caption);
    }
    EXPECT_EQ(placeOn(about, about.Image1), QRect(9, 9, 49, 49));
    EXPECT_EQ(placeOn(about, about.Image2), QRect(25, 160, 32, 32));
    // The logo's 49 pixels equal its control's width of 735 / 15, so it is drawn unscaled, and the
    // pixel comparison below depends on that.
    EXPECT_EQ(about.Image1.picture().width(), 49);
    EXPECT_EQ(about.Image2.picture().width(), 32);

    // On the screen: the dialog's colour, an opaque label's corner, the logo at its own size,
    // and the separator: two dark rows over which the lighter line shows one pixel further right.
    const QImage screen = kv::test::grab(about);
    const QImage logo = kv::test::imageOf(about.Image1.picture());
    const QRgb teal = qRgb(0, 128, 128), dark = qRgb(64, 64, 64), grey = qRgb(128, 128, 128);
    struct PixelCase {
        QPoint at;
        QRgb colour;
    };
    // The title label covers x 72 to 330 and y 8 to 39, so 330, 39 is its last pixel. The logo
    // starts at 9, 9, which puts its pixel 48, 48 at 57, 57. The separator lies at 2280 / 15 =
    // 152; being two pixels wide, the dark line fills rows 151 and 152 from x 9 to 378, and the
    // grey line shows only at 379, 152. The teal points around it prove that neither line reaches
    // further.
    const PixelCase pixels[] = { { { 2, 100 }, teal }, { { 378, 4 }, teal }, { { 330, 39 }, panel.rgb() },
        { { 9, 9 }, logo.pixel(0, 0) }, { { 57, 57 }, logo.pixel(48, 48) }, { { 33, 33 }, logo.pixel(24, 24) },
        { { 8, 152 }, teal }, { { 9, 151 }, dark }, { { 9, 152 }, dark }, { { 200, 151 }, dark }, { { 378, 152 }, dark },
        { { 379, 152 }, grey }, { { 379, 151 }, teal }, { { 200, 150 }, teal }, { { 200, 153 }, teal }, { { 380, 152 }, teal } };
    for (const PixelCase& p : pixels)
        EXPECT_EQ(QColor(screen.pixel(p.at)).name(), QColor(p.colour).name()) << p.at.x() << "," << p.at.y();
}

TEST_F(AboutDialogTest, FocusStartsOnOkAndTabGoesToSystemInfoThenTheWebSite)
{
    korvanel::frmAbout& about = show();
    // OK stands at both ends because the third Tab must wrap around. The labels have tab indexes 2
    // to 5 and 7 but take no focus, so Tab goes from 1 straight to 6.
    QWidget* order[] = { widgetOf(about.cmdOK), widgetOf(about.cmdSysInfo), widgetOf(about.Command1), widgetOf(about.cmdOK) };
    EXPECT_EQ(windowOf(about)->focusWidget(), order[0]);
    for (int i = 1; i < 4; ++i) {
        QTest::keyClick(windowOf(about)->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(windowOf(about)->focusWidget(), order[i]) << "after " << i << " tabs";
    }
}

TEST_F(AboutDialogTest, KeysUnloadItOrPressTheFocusedButton)
{
    enum Outcome { Unloaded, SystemInfo, WebSite };
    struct Case {
        const char* what;
        int focus; // 0 OK, 1 System Info, 2 Go to Web Site
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Outcome outcome;
    };
    // Esc must close the dialog whichever button has the focus, since OK is the cancel button.
    // Enter presses the focused button, and OK, though it is the default, answers Enter only when
    // it has the focus itself.
    const Case cases[] = {
        { "Enter on OK", 0, Qt::Key_Return, Qt::NoModifier, Unloaded },
        { "keypad Enter on OK", 0, Qt::Key_Enter, Qt::KeypadModifier, Unloaded },
        { "Esc on OK", 0, Qt::Key_Escape, Qt::NoModifier, Unloaded },
        { "Esc on System Info", 1, Qt::Key_Escape, Qt::NoModifier, Unloaded },
        { "Esc on Go to Web Site", 2, Qt::Key_Escape, Qt::NoModifier, Unloaded },
        { "Enter on System Info", 1, Qt::Key_Return, Qt::NoModifier, SystemInfo },
        { "Enter on Go to Web Site", 2, Qt::Key_Return, Qt::NoModifier, WebSite },
        { "Alt+S on OK", 0, Qt::Key_S, Qt::AltModifier, SystemInfo },
        { "Alt+S on Go to Web Site", 2, Qt::Key_S, Qt::AltModifier, SystemInfo },
        { "Space on Go to Web Site", 2, Qt::Key_Space, Qt::NoModifier, WebSite },
    };
    for (const Case& c : cases) {
        // The fakes keep their lists between turns, so they are emptied here to make the counts
        // below belong to this case alone.
        fakes.dialogs->boxes.clear();
        fakes.launcher->addresses.clear();
        korvanel::frmAbout& about = show();
        const kv::CommandButton* targets[] = { &about.cmdOK, &about.cmdSysInfo, &about.Command1 };
        // The index in the case picks from targets, so the order of that array must match the
        // numbers noted at the focus field.
        widgetOf(*targets[c.focus])->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), widgetOf(*targets[c.focus])) << c.what;
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        // An access key presses its button as a click does, shown down for a moment first.
        kv::test::processEvents(200);
        // Each outcome leaves its own trace: an unloaded form, one box or one address. Checking
        // all three in each case also shows that a key did nothing besides its own action.
        EXPECT_EQ(frmAbout.isLoaded(), c.outcome != Unloaded) << c.what;
        // With no registry entry, System Info answers with its box.
        EXPECT_EQ(fakes.dialogs->boxes.size(), c.outcome == SystemInfo ? 1u : 0u) << c.what;
        EXPECT_EQ(fakes.launcher->addresses.size(), c.outcome == WebSite ? 1u : 0u) << c.what;
        // Cases that press one of the other two buttons leave the dialog open, and the next one
        // must start from a fresh load with its usual focus.
        kv::Unload(frmAbout);
        kv::test::processEvents();
    }
}

TEST_F(AboutDialogTest, CloseBoxAndOkUnloadIt)
{
    show();
    windowOf(frmAbout.get())->close();
    kv::test::processEvents();
    EXPECT_FALSE(frmAbout.isLoaded());
    // The dialog was closed just above, so show() loads it anew and the second way out is tested
    // from the same start.
    button(show().cmdOK)->click();
    kv::test::processEvents();
    EXPECT_FALSE(frmAbout.isLoaded());
}

TEST_F(AboutDialogTest, EachClickOnGoToWebSiteAsksOnceAndTheDialogStays)
{
    korvanel::frmAbout& about = show();
    ASSERT_EQ(std::string(korvanel::webSiteAddress).rfind("https://", 0), 0u);
    for (int click = 1; click <= 2; ++click) {
        button(about.Command1)->click();
        kv::test::processEvents();
        // The whole list is compared: one address after the first click and two after the second,
        // so a click that asked twice or not at all would fail.
        EXPECT_EQ(fakes.launcher->addresses, std::vector<std::string>(std::size_t(click), korvanel::webSiteAddress));
    }
    ASSERT_TRUE(frmAbout.isLoaded());
    EXPECT_EQ(about.Caption(), "About Korvanel");
    EXPECT_EQ(about.lblVersion.Caption(), "Version 1.0.0");
    // Opening the site must go through the launcher's addresses and not count as starting a
    // program.
    EXPECT_TRUE(fakes.launcher->started.empty());
    EXPECT_TRUE(fakes.dialogs->boxes.empty());
}

TEST_F(AboutDialogTest, ShowingItWhileOpenNeitherReloadsNorMovesItButANewLoadCentresAgain)
{
    korvanel::frmAbout* first = &show();
    QMainWindow* window = windowOf(*first);
    // The window is moved off the centre so that a second centring by Show() would change its
    // position and be noticed.
    window->move(window->pos() + QPoint(-40, 30));
    const QPoint moved = window->pos();
    // The new title is a probe: if Form_Load ran again, the caption would turn into "About
    // Renamed".
    kv::App.setTitle("Renamed");
    frmAbout.Show();
    kv::test::processEvents();
    EXPECT_EQ(&frmAbout.get(), first);
    EXPECT_EQ(window->pos(), moved);
    EXPECT_EQ(first->Caption(), "About Korvanel") << "Form_Load ran again";

    kv::App.setTitle("Korvanel");
    button(first->cmdOK)->click();
    kv::test::processEvents();
    ASSERT_FALSE(frmAbout.isLoaded());
    korvanel::frmAbout& again = show();
    QMainWindow* newWindow = windowOf(again);
    // The earlier move must not carry over: a new load puts the window back in the centre, with
    // the focus on OK.
    EXPECT_LE((newWindow->frameGeometry().center() - screenCentre(newWindow)).manhattanLength(), 1);
    EXPECT_EQ(newWindow->focusWidget(), widgetOf(again.cmdOK));
}

} // namespace
