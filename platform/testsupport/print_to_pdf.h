// SPDX-License-Identifier: MIT
// Printing in tests: every job goes to a PDF file of its own, which can be rendered to images.
#pragma once
#include <QImage>
#include <QPageLayout>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <kv/services.h>
#include <memory>
#include <set>
#include <vector>

class QPrinter;

namespace kv::test {

// The real print output (Qt Print Support) on PDF printers, one printer and one file per job.
class PdfPrintOutput : public PrintOutput {
public:
    PdfPrintOutput();
    ~PdfPrintOutput() override;

    void paintPicture(const Picture& picture, double xTwips, double yTwips) override;
    void endDoc() override;
    void abortDoc() override;

    // Jobs (counted from 0 by the printer handed out) whose file cannot be written.
    std::set<int> unwritable;
    // Printers handed out so far, one for each job that reached the printer.
    int printersTaken() const { return int(m_printers.size()); }
    // The files of the jobs that were sent, in order.
    std::vector<QString> jobs() const;
    // The page layout that every job is printed with.
    QPageLayout pageLayout() const;

private:
    QPrinter& printerForJob();
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<QPrinter>> m_printers;
    std::unique_ptr<PrintOutput> m_output;
};

// Puts a PdfPrintOutput in place of the printer while it lives.
struct PrintToPdf {
    PrintToPdf();
    ~PrintToPdf();
    std::shared_ptr<PdfPrintOutput> output = std::make_shared<PdfPrintOutput>();

private:
    std::shared_ptr<PrintOutput> m_saved;
};

// The program's own Print dialog and printer, in place of the test's while it lives. Answer the
// dialog with answerPrintDialog before the command opens it.
struct DesktopPrinting {
    DesktopPrinting();
    ~DesktopPrinting();
    // The page layout of the program's printer.
    static QPageLayout pageLayout();
    // The copies that the program's printer makes of each job on its own.
    static int copiesOfEachJob();

private:
    Services m_saved;
};

// Answers the next Print dialog as a user would: picks Print to File (PDF), types the file's
// name and the copies, and presses Print; with an empty name, presses Cancel.
void answerPrintDialog(const QString& file, int copies = 1);

// True when pdftoppm is installed.
bool canRenderPdf();
// The pages of a PDF file at dpi dots per inch (pdftoppm); empty when it cannot be rendered.
std::vector<QImage> renderPdf(const QString& file, int dpi = 96);
// The smallest rectangle holding every pixel that is not (nearly) white.
QRect inkBounds(const QImage& page);

} // namespace kv::test
