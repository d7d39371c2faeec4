// SPDX-License-Identifier: MIT
#include "print_to_pdf.h"
#include "desktop_services_p.h"
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

namespace kv::test {

// Sends print jobs to PDF files and turns those files into images that a test can measure. The
// wrapped Qt output calls back into printerForJob for a printer, and each call adds a new one with
// its own file in the temporary folder. A test then passes the files from jobs to renderPdf and
// the pages to inkBounds. PrintToPdf and DesktopPrinting swap the shared services and put back
// what they found, so nested ones must end in reverse order.
PdfPrintOutput::PdfPrintOutput()
    : m_output(std::make_unique<detail::QtPrintOutput>([this]() -> QPrinter& { return printerForJob(); }))
{
}

// m_output is declared last and so destroyed first, while the printers and the folder it works
// with still exist.
PdfPrintOutput::~PdfPrintOutput() = default;

void PdfPrintOutput::paintPicture(const Picture& picture, double xTwips, double yTwips)
{
    m_output->paintPicture(picture, xTwips, yTwips);
}

void PdfPrintOutput::endDoc() { m_output->endDoc(); }
void PdfPrintOutput::abortDoc() { m_output->abortDoc(); }

QPrinter& PdfPrintOutput::printerForJob()
{
    // The count before the new printer is added is the job's number: the first is 0, as in
    // unwritable, and writes job-000.pdf.
    const int job = int(m_printers.size());
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageLayout(pageLayout());
    // This class never creates the "missing" folder, so a file in it cannot be opened for writing.
    const QString folder = unwritable.count(job) ? m_dir.filePath("missing") : m_dir.path();
    printer->setOutputFileName(QDir(folder).filePath(QString("job-%1.pdf").arg(job, 3, 10, QChar('0'))));
    // The vector may move its pointers as it grows, but the printers stay put, so references
    // handed out earlier remain valid.
    m_printers.push_back(std::move(printer));
    return *m_printers.back();
}

// Reads the folder, not m_printers, so a job without a file leaves no gap: if job 1 of three is
// unwritable, index 1 holds job-002.pdf. Three-digit padding keeps name order equal to job order
// through job 999.
std::vector<QString> PdfPrintOutput::jobs() const
{
    std::vector<QString> files;
    for (const QFileInfo& info : QDir(m_dir.path()).entryInfoList({ "job-*.pdf" }, QDir::Files, QDir::Name))
        files.push_back(info.filePath());
    return files;
}

QPageLayout PdfPrintOutput::pageLayout() const
{
    // A4 with margins of its own, so that the printable area's corner is not the page's.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 18, 12, 18),
        QPageLayout::Millimeter);
}

PrintToPdf::PrintToPdf()
    : m_saved(services().printer)
{
    services().printer = output;
}

PrintToPdf::~PrintToPdf() { services().printer = m_saved; }

DesktopPrinting::DesktopPrinting()
    : m_saved(services())
{
    // Must come after m_saved is copied and before the assignments below, which lay the test's own
    // services over the desktop set again.
    useDesktopServices();
    Services& now = services();
    now.sound = m_saved.sound;
    now.launcher = m_saved.launcher;
    now.clock = m_saved.clock;
    now.registryFile = m_saved.registryFile;
}

DesktopPrinting::~DesktopPrinting() { services() = m_saved; }

QPageLayout DesktopPrinting::pageLayout() { return detail::sharedPrinter().pageLayout(); }
int DesktopPrinting::copiesOfEachJob() { return detail::sharedPrinter().copyCount(); }

void answerPrintDialog(const QString& file, int copies)
{
    // Polls until the dialog is open; the timer is the one owner of the poll, so nothing
    // outlives the answer.
    QElapsedTimer waited;
    // Started before the connect because the lambda copies the timer; each poll then measures from
    // this moment.
    waited.start();
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (waited.elapsed() >= 10000) {
                poll->stop();
                poll->deleteLater();
                ADD_FAILURE() << "no Print dialog opened";
            }
            return;
        }
        // One answer only.
        poll->stop();
        // Deletion waits for the event loop, since the timer owns the lambda that is still
        // running.
        poll->deleteLater();
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        auto* printers = dialog->findChild<QComboBox*>("printers");
        auto* name = dialog->findChild<QLineEdit*>("filename");
        auto* count = dialog->findChild<QSpinBox*>("copies");
        if (!buttons || !printers || !name || !count) {
            ADD_FAILURE() << "the Print dialog lacks the widgets that a user would use";
            // Closing the dialog lets the blocked command return; otherwise the test would hang
            // after the failure.
            dialog->reject();
            return;
        }
        if (file.isEmpty()) {
            buttons->button(QDialogButtonBox::Cancel)->click();
            return;
        }
        printers->setCurrentIndex(printers->count() - 1); // the last entry prints to a PDF file
        name->setText(file);
        count->setValue(copies);
        buttons->button(QDialogButtonBox::Ok)->click();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the Print dialog did not take the answer";
            dialog->reject();
        }
    });
    poll->start();
}

bool canRenderPdf() { return !QStandardPaths::findExecutable("pdftoppm").isEmpty(); }

std::vector<QImage> renderPdf(const QString& file, int dpi)
{
    std::vector<QImage> pages;
    QTemporaryDir out;
    if (!canRenderPdf() || !out.isValid())
        return pages;
    QProcess pdftoppm;
    pdftoppm.start("pdftoppm", { "-r", QString::number(dpi), "-png", file, out.filePath("page") });
    if (!pdftoppm.waitForFinished(60000) || pdftoppm.exitStatus() != QProcess::NormalExit || pdftoppm.exitCode() != 0)
        return pages;
    // The pages are loaded before out is destroyed and removes the files. pdftoppm pads page
    // numbers to equal width, so name order is page order.
    for (const QFileInfo& info : QDir(out.path()).entryInfoList({ "page-*.png" }, QDir::Files, QDir::Name))
        pages.push_back(QImage(info.filePath()).convertToFormat(QImage::Format_RGB32));
    return pages;
}

QRect inkBounds(const QImage& page)
{
    // The bounds start inside out, so the first dark pixel sets all four, and right stays -1 on a
    // blank page.
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y) {
        // Reading the line as QRgb needs 32 bits a pixel, which renderPdf ensures by converting to
        // RGB32.
        const auto* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = line[x];
            // One dark channel is enough: pure yellow (255, 255, 0) counts as ink, a grey of 220
            // does not.
            if (std::min({ qRed(p), qGreen(p), qBlue(p) }) < 200) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Both corners are inclusive: left 10 and right 19 give a width of 10.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace kv::test
