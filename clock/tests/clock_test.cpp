// SPDX-License-Identifier: MIT
// The clock on the viewer's skin panel: its place, look and ticks.
#include "clock/clock_control.h"
#include "time_locale.h"
#include "viewer/viewer_window.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QThread>
#include <fakes.h>
#include <gtest/gtest.h>
#include <kv/app.h>
#include <thread>
#include <widget_access.h>

namespace {

using kv::test::grab;
using kv::test::widgetOf;

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::App.setTitle("Korvanel");
        kv::App.setVersion(1, 0, 0);
        fakes.sound->playAll = true;
        clock = &korvanel::instances::Form1.get().UserControl11;
        kv::test::processEvents();
    }
    void TearDown() override
    {
        kv::Unload(korvanel::instances::Form1);
        kv::test::processEvents();
    }

    kv::test::FakeServices fakes;
    korvanel::UserControl1* clock = nullptr;
};

// The box around the light pixels of an area: the text's ink, white on black.
QRect inkBox(const QImage& image, const QRect& area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) > 100)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST_F(ClockTest, IsHostedOnThePanelWithTheClassDefinition)
{
    EXPECT_EQ(clock->className(), "Korvanel.UserControl1");
    QWidget* control = widgetOf(*clock);
    QWidget* panel = widgetOf(korvanel::instances::Form1->Picture2);
    ASSERT_TRUE(panel->isAncestorOf(control));
    EXPECT_EQ(QRect(control->mapTo(panel, QPoint(0, 0)), control->size()), QRect(207, 339, 129, 17));
    EXPECT_EQ(clock->Timer1.Interval(), 1000);
    EXPECT_TRUE(clock->Timer1.Enabled());

    auto* label = static_cast<QLabel*>(widgetOf(clock->Label1));
    EXPECT_EQ(label->parentWidget(), control);
    // The label keeps its place inside the smaller instance and is cut by its edges.
    EXPECT_EQ(label->geometry(), QRect(2, 2, 129, 65));
    EXPECT_EQ(clock->Label1.Caption(), "");
    EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// The label's face is not installed: it becomes a face of the original's widths. The control's
// own "System" font, which nothing draws with, becomes the desktop's sans serif.
TEST_F(ClockTest, FontsThatAreNotInstalledFallBackToFacesOfTheSameSize)
{
    const QString sans = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
    struct Case {
        QWidget* widget;
        QString family;
        double points;
        int weight;
    };
    const Case cases[] = { { widgetOf(clock->Label1), "DejaVu Sans", 8.25, QFont::Normal },
        { widgetOf(*clock), sans, 9.75, QFont::Bold } };
    for (const Case& c : cases) {
        const QFont font = c.widget->font();
        EXPECT_EQ(QFontInfo(font).family(), c.family) << c.widget->objectName().toStdString();
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points);
        EXPECT_EQ(font.weight(), c.weight);
        EXPECT_FALSE(font.italic() || font.underline() || font.strikeOut());
    }
    // Close to the original's 8.25-point sans: digits of 6 pixels, "AM" of 16.
    const QFontMetrics metrics(widgetOf(clock->Label1)->font());
    EXPECT_NEAR(metrics.horizontalAdvance("0123456789"), 60, 4);
    EXPECT_NEAR(metrics.horizontalAdvance("AM"), 16, 1);
}

// Each locale's longest text (two-digit hours, a 12-hour suffix where the locale has one) is
// drawn whole on the label's first line, inside the visible strip: nothing wraps below it and
// nothing is cut at the right.
TEST_F(ClockTest, TheWholeTextFitsItsOneLineInEachLocale)
{
    struct Case {
        const char* locale;
        const char* text;
    };
    const Case cases[] = {
        { "C", "12/28/26 10:48:08" },
        { "en_US.UTF-8", "12/28/2026 10:48:08 AM" },
        { "de_DE.UTF-8", "28.12.2026 10:48:08" },
        { "en_GB.UTF-8", "28/12/26 10:48:08" },
        { "fr_FR.UTF-8", "28/12/2026 10:48:08" },
    };
    fakes.clock->time = { 2026, 12, 28, 10, 48, 8 };
    QWidget* label = widgetOf(clock->Label1);
    const int lineHeight = QFontMetrics(label->font()).height();
    ASSERT_LE(lineHeight, 15) << "one line fits the visible strip";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        if (!kv::test::TimeLocale::installed(c.locale)) {
            ADD_FAILURE() << c.locale << " is not installed (locale-gen)";
            continue;
        }
        kv::test::TimeLocale locale(c.locale);
        clock->Timer1_Timer();
        ASSERT_EQ(clock->Label1.Caption(), c.text);
        kv::test::processEvents();

        // The label whole, also the part below and right of the control's edges.
        const QImage whole = label->grab().toImage();
        const QRect ink = inkBox(whole, whole.rect());
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_LT(ink.bottom(), lineHeight) << "a second line";
        // What the control shows holds all of that ink.
        const QImage shown = grab(*clock);
        EXPECT_EQ(inkBox(shown, QRect(2, 2, 127, 15)), ink.translated(2, 2));
        // And the text is all there: as wide as the text drawn on one line.
        EXPECT_NEAR(ink.width(), QFontMetrics(label->font()).boundingRect(c.text).width(), 2);
    }
}

TEST_F(ClockTest, StartsAsAnEmptyBlackLabelBesideTwoStripsOfTheControlsBackground)
{
    const QImage image = grab(*clock);
    ASSERT_EQ(image.size(), QSize(129, 17));
    const QRgb face = QApplication::palette().color(QPalette::Button).rgb();
    ASSERT_NE(face, qRgb(0, 0, 0));
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb expected = (x < 2 || y < 2) ? face : qRgb(0, 0, 0);
            if (image.pixel(x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ClockTest, TickShowsTheClocksTimeCentredInTheLabelsFullWidth)
{
    // The C form ("12/19/26 14:05:09") fits the label, whatever the user's locale says.
    const kv::test::TimeLocale locale("C");
    fakes.clock->time = { 2026, 12, 19, 14, 5, 9 };
    clock->Timer1_Timer();
    const std::string text = kv::toText(fakes.clock->time);
    EXPECT_EQ(clock->Label1.Caption(), text);
    kv::test::processEvents();

    const QImage image = grab(*clock);
    const QRect ink = inkBox(image, QRect(2, 2, 127, 15));
    ASSERT_FALSE(ink.isEmpty());
    // The text's centre lies 2 pixels right of the visible centre (64.5) and starts at the top.
    const double centre = (ink.left() + ink.right() + 1) / 2.0;
    EXPECT_NEAR(centre, 66.5, 1.5);

    // The same text centred in a 129-pixel box that starts 2 pixels in, as the label lies.
    QImage reference(131, 17, QImage::Format_RGB32);
    reference.fill(Qt::black);
    {
        QPainter painter(&reference);
        painter.setFont(widgetOf(clock->Label1)->font());
        painter.setPen(Qt::white);
        painter.drawText(QRect(2, 2, 129, 65), Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(text));
    }
    EXPECT_EQ(ink, inkBox(reference, QRect(2, 2, 127, 15)));
    EXPECT_GE(ink.top(), 2);
    // The two strips keep the control's own background.
    const QRgb face = QApplication::palette().color(QPalette::Button).rgb();
    for (int i = 0; i < 129; ++i) {
        EXPECT_EQ(image.pixel(i, 1), face) << i;
        EXPECT_EQ(image.pixel(1, std::min(i, 16)), face) << i;
    }
}

TEST_F(ClockTest, TwoLocalesShowOneMomentInTwoForms)
{
    struct Case {
        const char* locale;
        const char* text;
    };
    const Case cases[] = { { "de_DE.UTF-8", "19.12.2026 14:05:09" }, { "en_US.UTF-8", "12/19/2026 02:05:09 PM" } };
    fakes.clock->time = { 2026, 12, 19, 14, 5, 9 };
    for (const Case& c : cases) {
        if (!kv::test::TimeLocale::installed(c.locale))
            GTEST_SKIP() << c.locale << " is not installed (locale-gen)";
        kv::test::TimeLocale locale(c.locale);
        clock->Timer1_Timer();
        EXPECT_EQ(clock->Label1.Caption(), c.text);
    }
}

// A clock that says one second later at each reading and notes when it was read.
struct TickingClock : kv::Clock {
    QElapsedTimer elapsed;
    std::vector<qint64> reads;
    kv::DateTime time { 2026, 12, 19, 14, 5, 9 };
    kv::DateTime now() override
    {
        reads.push_back(elapsed.elapsed());
        time.second = (time.second + 1) % 60;
        return time;
    }
};

// Ticks come once a second from the control's own timer, each reading the clock once; a tick
// after the thread was blocked shows the moment it runs, and the ticks missed meanwhile are
// not made up.
TEST_F(ClockTest, TicksOnceASecondAndShowTheMomentAfterABlock)
{
    auto ticking = std::make_shared<TickingClock>();
    ticking->elapsed.start();
    kv::services().clock = ticking;
    const std::vector<qint64>& ticks = ticking->reads;
    std::vector<std::string> texts; // the label after each wait
    auto waitForTicks = [&](std::size_t count, int limitMs) {
        QElapsedTimer wait;
        wait.start();
        while (ticks.size() < count && wait.elapsed() < limitMs)
            kv::test::processEvents(5);
        texts.push_back(clock->Label1.Caption());
    };
    waitForTicks(1, 1500);
    waitForTicks(2, 1500);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_NEAR(double(ticks[1] - ticks[0]), 1000.0, 300.0);
    EXPECT_NE(texts[0], texts[1]);
    EXPECT_EQ(texts[1], kv::toText(ticking->time));

    // A blocking sound of 2.6 s: two ticks fall into it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    ticking->time = { 2026, 12, 19, 14, 30, 0 };
    const qint64 unblocked = ticking->elapsed.elapsed();
    kv::test::processEvents(300);
    ASSERT_EQ(ticks.size(), 3u) << "missed ticks are lost, not made up";
    EXPECT_LT(ticks[2] - unblocked, 250);
    EXPECT_EQ(clock->Label1.Caption(), kv::toText(kv::DateTime { 2026, 12, 19, 14, 30, 1 }));
    waitForTicks(4, 1500);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_GT(ticks[3] - ticks[2], 600);
    EXPECT_EQ(texts[2], kv::toText(kv::DateTime { 2026, 12, 19, 14, 30, 2 }));
}

} // namespace
