// SPDX-License-Identifier: MIT
// File > Print: one job of one page for each copy, the picture at its own size at 3000, 400 twips.
#include "viewer_fixture.h"
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <kv/printer.h>
#include <print_to_pdf.h>

namespace {

constexpr int dpi = 96;

// Where the picture's top-left corner must lie on a page rendered at 96 dpi: 3000 twips right
// of and 400 twips below the printable area's corner (one pixel is 15 twips).
QPointF expectedCorner(const QPageLayout& layout)
{
    const QRect printable = layout.paintRectPixels(dpi);
    return QPointF(printable.left() + 3000.0 / 15, printable.top() + 400.0 / 15);
}

bool near(QRgb a, QRgb b, int tolerance = 24)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

class PrintTest : public ViewerTest {
protected:
    void print(std::optional<kv::UserDialogs::PrintChoice> answer)
    {
        fakes.dialogs->printAnswers.push_back(answer);
        kv::test::actionOf(form->mnufilePrint)->trigger();
        kv::test::processEvents();
    }
    static kv::UserDialogs::PrintChoice copies(int n)
    {
        kv::UserDialogs::PrintChoice choice;
        choice.copies = n;
        return choice;
    }
    // Each job's pages, rendered.
    std::vector<std::vector<QImage>> renderedJobs()
    {
        std::vector<std::vector<QImage>> jobs;
        for (const QString& file : pdf.output->jobs())
            jobs.push_back(kv::test::renderPdf(file, dpi));
        return jobs;
    }
    // Checks that the page shows the picture whole from the expected corner, at its own size; a
    // larger one runs on to the page's edge.
    void expectPictureOnPage(const QImage& page, const QImage& picture)
    {
        expectPictureOnPage(page, picture, pdf.output->pageLayout());
    }
    static void expectPictureOnPage(const QImage& page, const QImage& picture, const QPageLayout& layout)
    {
        const QPointF corner = expectedCorner(layout);
        const QRect ink = kv::test::inkBounds(page);
        ASSERT_FALSE(ink.isNull());
        EXPECT_NEAR(ink.left(), corner.x(), 1.5);
        EXPECT_NEAR(ink.top(), corner.y(), 1.5);
        const double right = std::min<double>(corner.x() + picture.width(), page.width());
        const double bottom = std::min<double>(corner.y() + picture.height(), page.height());
        EXPECT_NEAR(ink.right() + 1, right, 1.5);
        EXPECT_NEAR(ink.bottom() + 1, bottom, 1.5);
        // Pixels inside the picture, away from its edges, are the picture's own, unscaled.
        for (const QPoint p : { QPoint(3, 3), QPoint(picture.width() / 2, picture.height() / 2),
                 QPoint(picture.width() - 4, picture.height() - 4), QPoint(picture.width() - 4, 3) }) {
            const QPoint onPage = (corner + QPointF(p) + QPointF(0.5, 0.5)).toPoint();
            if (!page.rect().contains(onPage) || onPage.x() > right - 2 || onPage.y() > bottom - 2)
                continue;
            EXPECT_TRUE(near(page.pixel(onPage), picture.pixel(p)))
                << "picture " << p.x() << "," << p.y() << ": " << std::hex << page.pixel(onPage) << " for "
                << picture.pixel(p);
        }
    }

    kv::test::PrintToPdf pdf;
};

TEST_F(PrintTest, EachCopyIsAJobOfOnePage)
{
    if (!kv::test::canRenderPdf())
        GTEST_SKIP() << "pdftoppm is not installed";
    const QImage picture = kv::test::gradient(300, 200);
    showActual(picture);
    const struct {
        int copies;
        int jobs;
    } cases[] = { { 1, 1 }, { 3, 3 }, { 0, 0 }, { -2, 0 } };
    int sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copies);
        print(copies(c.copies));
        sent += c.jobs;
        const auto jobs = renderedJobs();
        ASSERT_EQ(int(jobs.size()), sent);
        EXPECT_EQ(pdf.output->printersTaken(), sent);
        for (const auto& pages : jobs) {
            ASSERT_EQ(pages.size(), 1u);
            expectPictureOnPage(pages[0], picture);
        }
    }
    EXPECT_TRUE(fakes.dialogs->boxes.empty());
    EXPECT_EQ(fakes.dialogs->printRequests, 4);
}

TEST_F(PrintTest, CancelPrintsNothingAndSaysNothing)
{
    const auto before = viewingArea();
    print(std::nullopt);
    EXPECT_EQ(fakes.dialogs->printRequests, 1);
    EXPECT_TRUE(pdf.output->jobs().empty());
    EXPECT_EQ(pdf.output->printersTaken(), 0);
    EXPECT_TRUE(fakes.dialogs->boxes.empty());
    EXPECT_TRUE(viewingArea() == before);
    EXPECT_EQ(form->CommonDialog1.CancelError(), -1);
}

TEST_F(PrintTest, PicturePrintsWholeAtItsOwnSize)
{
    if (!kv::test::canRenderPdf())
        GTEST_SKIP() << "pdftoppm is not installed";
    struct Case {
        const char* name;
        QSize size;
    };
    // The first overflows the viewing area but not the page; the last is wider and taller than
    // the page: cut at the page's edge, never scaled down.
    const Case cases[] = { { "scrolled", { 520, 900 } }, { "larger than the page", { 1500, 1400 } } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = kv::test::gradient(c.size.width(), c.size.height());
        showActual(picture);
        form->HScroll1.setValue(form->HScroll1.Max() / 2);
        form->VScroll1.setValue(form->VScroll1.Max());
        const std::size_t before = pdf.output->jobs().size();
        print(copies(1));
        const auto jobs = renderedJobs();
        ASSERT_EQ(jobs.size(), before + 1);
        ASSERT_EQ(jobs.back().size(), 1u);
        expectPictureOnPage(jobs.back()[0], picture);
    }
}

TEST_F(PrintTest, FittedPictureAndTheSplashPrintAsShown)
{
    if (!kv::test::canRenderPdf())
        GTEST_SKIP() << "pdftoppm is not installed";
    // Right after start the splash; then a fitted picture prints as the area shows it.
    print(copies(1));
    showFitted(kv::test::gradient(640, 480));
    const QImage drawing = viewingArea();
    print(copies(1));
    const auto jobs = renderedJobs();
    ASSERT_EQ(jobs.size(), 2u);
    const QRect splash = kv::test::inkBounds(jobs[0].at(0));
    EXPECT_NEAR(splash.width(), 392, 2);
    EXPECT_NEAR(splash.height(), 281, 2);
    expectPictureOnPage(jobs[1].at(0), drawing);
}

TEST_F(PrintTest, AFailedJobIsDroppedAndEndsTheCommandSilently)
{
    showActual(kv::test::gradient(100, 80));
    pdf.output->unwritable = { 1 }; // the second job cannot be written
    print(copies(3));
    EXPECT_EQ(pdf.output->jobs().size(), 1u);
    EXPECT_EQ(pdf.output->printersTaken(), 2); // no third copy was begun
    EXPECT_TRUE(fakes.dialogs->boxes.empty());

    // The next Print starts clean: nothing of the failed job is left over.
    pdf.output->unwritable.clear();
    print(copies(1));
    const auto jobs = pdf.output->jobs();
    ASSERT_EQ(jobs.size(), 2u);
    if (kv::test::canRenderPdf()) {
        EXPECT_EQ(kv::test::renderPdf(jobs.back()).size(), 1u);
    }
}

TEST_F(PrintTest, AnAbortedJobSendsNothing)
{
    const QImage first = kv::test::gradient(100, 80);
    kv::Printer.PaintPicture(kv::test::pictureOf(first), 3000, 400);
    kv::Printer.KillDoc();
    EXPECT_EQ(pdf.output->printersTaken(), 0);
    EXPECT_TRUE(pdf.output->jobs().empty());

    // The next job holds only its own picture.
    const QImage second = kv::test::gradient(50, 40);
    kv::Printer.PaintPicture(kv::test::pictureOf(second), 3000, 400);
    kv::Printer.EndDoc();
    kv::test::processEvents();
    ASSERT_EQ(pdf.output->jobs().size(), 1u);
    if (!kv::test::canRenderPdf())
        return;
    const auto pages = kv::test::renderPdf(pdf.output->jobs()[0]);
    ASSERT_EQ(pages.size(), 1u);
    expectPictureOnPage(pages[0], second);
}

// The program's own Print dialog, answered as a user does: Print to File (PDF), a number of
// copies, Print. The copies are the file's pages; each job used to overwrite the last.
TEST_F(PrintTest, PrintToFileInTheDialogGivesAPageForEachCopy)
{
    if (!kv::test::canRenderPdf())
        GTEST_SKIP() << "pdftoppm is not installed";
    kv::test::DesktopPrinting desktop;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage picture = kv::test::gradient(300, 200);
    showActual(picture);
    for (const int copies : { 1, 3 }) {
        SCOPED_TRACE(copies);
        const QString file = dir.filePath(QString("copies-%1.pdf").arg(copies));
        kv::test::answerPrintDialog(file, copies);
        kv::test::actionOf(form->mnufilePrint)->trigger();
        kv::test::processEvents();
        const auto pages = kv::test::renderPdf(file, dpi);
        ASSERT_EQ(int(pages.size()), copies);
        for (const QImage& page : pages)
            expectPictureOnPage(page, picture, kv::test::DesktopPrinting::pageLayout());
        // Each copy is a job: a printer that made the dialog's copies of each would print N x N.
        EXPECT_EQ(kv::test::DesktopPrinting::copiesOfEachJob(), 1);
    }

    // Cancel: no file is written and the last one is left as it was.
    const QFileInfo last(dir.filePath("copies-3.pdf"));
    kv::test::answerPrintDialog({});
    kv::test::actionOf(form->mnufilePrint)->trigger();
    kv::test::processEvents();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(QFileInfo(last.filePath()).lastModified(), last.lastModified());
    EXPECT_EQ(kv::test::renderPdf(last.filePath(), dpi).size(), 3u);
    EXPECT_TRUE(fakes.dialogs->boxes.empty());
    EXPECT_EQ(fakes.dialogs->printRequests, 0);
}
