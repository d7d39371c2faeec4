// SPDX-License-Identifier: MIT
// Print output through Qt Print Support (CUPS, or a PDF file), and the program's Printer object.
#include "desktop_services_p.h"
#include "kv/error.h"
#include "kv/printer.h"
#include "picture_p.h"
#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTimer>

namespace kv {

namespace detail {

QPrinter& sharedPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

struct QtPrintOutput::Placed {
    Picture picture;
    double xTwips, yTwips;
};

struct QtPrintOutput::FileRun {
    QPrinter* printer;
    QString file;
    QPainter painter;
    QObject context; // ends the pending finish with the run
};

QtPrintOutput::QtPrintOutput(std::function<QPrinter&()> printerForJob)
    : m_printerForJob(std::move(printerForJob))
{
}

QtPrintOutput::~QtPrintOutput() { finishFile(); }

void QtPrintOutput::paintPicture(const Picture& picture, double xTwips, double yTwips)
{
    if (picture.isEmpty())
        raise(ErrorNumber::InvalidPicture);
    m_page.push_back({ picture, xTwips, yTwips });
}

void QtPrintOutput::paintPage(QPainter& painter, QPrinter& printer, const std::vector<Placed>& page)
{
    // One pixel is 15 twips: the picture keeps its own size, even past the page's edge.
    const double dpi = printer.resolution();
    for (const Placed& placed : page) {
        const Picture& picture = placed.picture;
        const QRectF target(placed.xTwips / 1440.0 * dpi, placed.yTwips / 1440.0 * dpi,
            picture.width() * dpi / 96.0, picture.height() * dpi / 96.0);
        picture.data()->draw(painter, target, QRectF(0, 0, picture.width(), picture.height()));
    }
}

void QtPrintOutput::endDoc()
{
    if (m_page.empty())
        return;
    const std::vector<Placed> page = std::move(m_page);
    m_page.clear();
    QPrinter& printer = m_printerForJob();
    const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    if (m_file && (m_file->printer != &printer || m_file->file != file))
        finishFile();
    if (m_file) {
        // The next job to the same file: its next page.
        if (!printer.newPage())
            raise(ErrorNumber::PrinterError);
        try {
            paintPage(m_file->painter, printer, page);
        } catch (...) {
            finishFile();
            throw;
        }
        return;
    }

    // The page's origin is the printable area's top-left corner; the printer makes no copies
    // of its own (each copy is a job).
    printer.setFullPage(false);
    printer.setCopyCount(1);
    auto run = std::make_unique<FileRun>();
    run->printer = &printer;
    run->file = file;
    QPainter& painter = run->painter;
    if (!painter.begin(&printer))
        raise(ErrorNumber::PrinterError);
    try {
        paintPage(painter, printer, page);
    } catch (...) {
        printer.abort();
        painter.end();
        // A file that Qt has begun holds half a job.
        if (!printer.outputFileName().isEmpty())
            QFile::remove(printer.outputFileName());
        throw;
    }
    if (file.isEmpty()) {
        if (!painter.end())
            raise(ErrorNumber::PrinterError);
        return;
    }
    m_file = std::move(run);
    QTimer::singleShot(0, &m_file->context, [this] { finishFile(); });
    // Also when the program ends before that: at exit the printer may go before this output.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &m_file->context, [this] { finishFile(); });
}

void QtPrintOutput::abortDoc()
{
    m_page.clear();
    finishFile();
}

void QtPrintOutput::finishFile()
{
    if (!m_file)
        return;
    // Ended before it is destroyed: the pending finish goes with it.
    const std::unique_ptr<FileRun> run = std::move(m_file);
    run->painter.end();
}

} // namespace detail

PrinterObject Printer;

void PrinterObject::PaintPicture(const Picture& picture, float x, float y)
{
    services().printer->paintPicture(picture, x, y);
}

void PrinterObject::EndDoc() { services().printer->endDoc(); }
void PrinterObject::KillDoc() { services().printer->abortDoc(); }

} // namespace kv
