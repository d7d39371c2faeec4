// SPDX-License-Identifier: MIT
// The real outside world: Qt's dialogs, ALSA, CUPS through Qt Print Support, the desktop's
// handler for addresses, and the system clock.
#include "desktop_services_p.h"
#include "kv/common_dialog.h"
#include "kv/error.h"
#include "picture_p.h"
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QUrl>
#include <ctime>
#include "alsa_sound.h"
#include "launcher.h"

namespace kv {

namespace detail {

// Puts the program's dialogs, sound, printing, launching and clock on Qt and the system, and holds
// the one table of services through which callers reach them. services() fills that table on first
// use. Pictures collect in a page until endDoc paints them onto the printer given for the job,
// which is the one the print dialog has set up. Jobs to a PDF file stay open as pages of one
// document until finishFile ends it. The shared printer is built on the first call here, so the
// QApplication must exist by then.
QPrinter& sharedPrinter()
{
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

QString qtNameFilter(const FilterEntry& entry)
{
    // Empty parts are skipped, so a trailing semicolon adds no pattern. "Pictures" with
    // "*.bmp;*.*" gives "Pictures (*.bmp *)".
    QStringList patterns = QString::fromStdString(entry.patterns).split(';', Qt::SkipEmptyParts);
    // "*.*" means every file, also one without an extension; Qt's pattern wants a dot.
    for (QString& pattern : patterns)
        if (pattern == "*.*")
            pattern = "*";
    return QString::fromStdString(entry.description) + " (" + patterns.join(' ') + ")";
}

namespace {

class DesktopDialogs : public UserDialogs {
public:
    std::optional<std::string> openFile(const std::string& title, const std::vector<FilterEntry>& filters) override
    {
        QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(title));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        QStringList names;
        for (const auto& entry : filters)
            names << qtNameFilter(entry);
        dialog.setNameFilters(names);
        if (!names.isEmpty())
            dialog.selectNameFilter(names.first());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first().toStdString();
    }

    std::optional<PrintChoice> printDialog() override
    {
        // A file still being written is finished before the dialog may change the printer.
        if (auto* output = dynamic_cast<QtPrintOutput*>(services().printer.get()))
            output->finishFile();
        QPrinter& printer = sharedPrinter();
        printer.setCopyCount(1);
        QPrintDialog dialog(&printer, QApplication::activeWindow());
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        PrintChoice choice;
        choice.copies = printer.copyCount();
        choice.fromPage = printer.fromPage();
        choice.toPage = printer.toPage();
        // Each copy is a job of its own: the printer itself makes one.
        printer.setCopyCount(1);
        return choice;
    }

    int messageBox(const std::string& prompt, int buttons, const std::string& title) override
    {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(QString::fromStdString(title));
        box.setText(QString::fromStdString(prompt));
        // Bits 4 to 6 pick the icon and bits 0 to 2 the buttons: 36 is 32 + 4, a question with Yes
        // and No.
        switch (buttons & 0x70) {
        case 16: box.setIcon(QMessageBox::Critical); break;
        case 32: box.setIcon(QMessageBox::Question); break;
        case 48: box.setIcon(QMessageBox::Warning); break;
        case 64: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
        }
        struct Choice {
            QMessageBox::StandardButton button;
            int answer;
        };
        std::vector<Choice> choices;
        switch (buttons & 7) {
        case 1: choices = { { QMessageBox::Ok, 1 }, { QMessageBox::Cancel, 2 } }; break;
        case 2: choices = { { QMessageBox::Abort, 3 }, { QMessageBox::Retry, 4 }, { QMessageBox::Ignore, 5 } }; break;
        case 3: choices = { { QMessageBox::Yes, 6 }, { QMessageBox::No, 7 }, { QMessageBox::Cancel, 2 } }; break;
        case 4: choices = { { QMessageBox::Yes, 6 }, { QMessageBox::No, 7 } }; break;
        case 5: choices = { { QMessageBox::Retry, 4 }, { QMessageBox::Cancel, 2 } }; break;
        default: choices = { { QMessageBox::Ok, 1 } }; break;
        }
        QMessageBox::StandardButtons set;
        for (const auto& c : choices)
            set |= c.button;
        box.setStandardButtons(set);
        const int pressed = box.exec();
        for (const auto& c : choices)
            if (pressed == c.button)
                return c.answer;
        return choices.back().answer;
    }
};

class DesktopSound : public SoundOutput {
public:
    bool playFile(const std::string& path) override
    {
        return sound::playFileSync(path) != sound::PlayResult::CannotPlay;
    }
    void playDefault() override
    {
        // The beep is only the fallback for when no default sound could be played.
        if (sound::playDefaultSync())
            return;
        QApplication::beep();
    }
};

class DesktopLauncher : public Launcher {
public:
    bool openUrl(const std::string& address) override
    {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
    }
    std::optional<std::int64_t> startProgram(const std::string& path) override
    {
        // Gives nothing unless the path names an executable regular file that could be started.
        return launch::startDetached(path);
    }
};

class SystemClock : public Clock {
public:
    DateTime now() override
    {
        // One reading supplies all six fields, so they cannot straddle a second. tm counts years
        // from 1900 and months from 0: 125 and 0 become 2025 and 1.
        const std::time_t t = std::time(nullptr);
        std::tm local {};
        localtime_r(&t, &local);
        return { local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec };
    }
};

} // namespace

struct QtPrintOutput::Placed {
    Picture picture;
    double xTwips, yTwips;
};

// Held in m_file from the first job to a file until finishFile. It lives on the heap because the
// painter stays active between jobs and the timer knows context by its address, so neither may
// move.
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

// Completes an open file; pictures still waiting for endDoc are dropped.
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
        // An inch is 1440 twips or 96 pixels. At 1200 dpi, 720 twips land at 600, and a picture
        // 192 pixels wide takes 2400 device units.
        const QRectF target(placed.xTwips / 1440.0 * dpi, placed.yTwips / 1440.0 * dpi,
            picture.width() * dpi / 96.0, picture.height() * dpi / 96.0);
        picture.data()->draw(painter, target, QRectF(0, 0, picture.width(), picture.height()));
    }
}

void QtPrintOutput::endDoc()
{
    if (m_page.empty())
        return;
    // The page is emptied before anything can fail, so a job that throws does not leave its
    // pictures to the next one.
    const std::vector<Placed> page = std::move(m_page);
    m_page.clear();
    QPrinter& printer = m_printerForJob();
    // An empty name marks a job that is not kept open: output other than PDF, or PDF without a
    // file name.
    const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    // The open document must end before another begins, because a printer takes only one active
    // painter at a time.
    if (m_file && (m_file->printer != &printer || m_file->file != file))
        finishFile();
    if (m_file) {
        // The next job to the same file: its next page.
        if (!printer.newPage())
            raise(ErrorNumber::PrinterError);
        try {
            paintPage(m_file->painter, printer, page);
        } catch (...) {
            // Closes the file with what it holds by now; a later job then starts a new run instead
            // of adding to this one.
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
        // The painter is ended before the removal, so that Qt has let go of the file. The run
        // never reached m_file, so no finish is pending for it.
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
    // A zero delay fires once control is back in the event loop, so further jobs of the same
    // command still find m_file set and add pages. The timer is started once for each run, not for
    // each page. It cannot reach a destroyed output, because the destructor ends the run and
    // context with it.
    QTimer::singleShot(0, &m_file->context, [this] { finishFile(); });
    // Also when the program ends before that: at exit the printer may go before this output.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &m_file->context, [this] { finishFile(); });
}

void QtPrintOutput::abortDoc()
{
    // Only the waiting page is dropped. Pages that earlier jobs put in the open file stay, and
    // that file is completed.
    m_page.clear();
    finishFile();
}

void QtPrintOutput::finishFile()
{
    // The timer, the quit signal, the print dialog and the destructor can all come here; whichever
    // is first empties m_file, and the rest return at once.
    if (!m_file)
        return;
    // Ended before it is destroyed: the pending finish goes with it.
    const std::unique_ptr<FileRun> run = std::move(m_file);
    run->painter.end();
}

} // namespace detail

namespace {
Services& current()
{
    static Services s;
    return s;
}
} // namespace

Services& services()
{
    Services& s = current();
    // dialogs stands for the whole table: while it is null, every service is replaced, also one
    // that was set singly before.
    if (!s.dialogs)
        useDesktopServices();
    return s;
}

void useDesktopServices()
{
    // Takes current() because services() would call back here without end while dialogs is null.
    Services& s = current();
    s.dialogs = std::make_shared<detail::DesktopDialogs>();
    s.sound = std::make_shared<detail::DesktopSound>();
    // The printer is fetched at each job, so installing the services does not build it yet.
    s.printer = std::make_shared<detail::QtPrintOutput>([]() -> QPrinter& { return detail::sharedPrinter(); });
    s.launcher = std::make_shared<detail::DesktopLauncher>();
    s.clock = std::make_shared<detail::SystemClock>();
    s.registryFile.clear();
}

} // namespace kv
