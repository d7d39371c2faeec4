// SPDX-License-Identifier: MIT
// The desktop's dialogs: Qt's file dialog, print dialog and message box.
#include "desktop_services_p.h"
#include "kv/common_dialog.h"
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace kv::detail {

// Shows the file dialog, the print dialog and the message box, each modal, and turns what the user
// did into the program's own values. A cancelled file or print dialog gives an empty optional,
// while a message box gives an answer number in every case. The print dialog works directly on the
// shared printer, so its settings stay there for later jobs; only copies and page range are handed
// back.
QString qtNameFilter(const FilterEntry& entry)
{
    // Splits at semicolons and joins with spaces, the form Qt reads: "Text" with "*.txt;*.log"
    // becomes "Text (*.txt *.log)".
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
        // The printer outlives the dialog, so the count is reset to make each dialog start at one
        // copy.
        printer.setCopyCount(1);
        QPrintDialog dialog(&printer, QApplication::activeWindow());
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        PrintChoice choice;
        // Must be read before the reset below, or the user's number of copies would be lost.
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
        // The two masks read separate parts of one number: 19 is 16 + 3, a critical icon with Yes,
        // No and Cancel. Values without a case get no icon or a lone OK, and bits outside both
        // masks are ignored.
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
        // Reached when exec() reports a button outside the set. The last choice then stands in,
        // which is Cancel wherever the set has one; the default case above keeps choices from
        // being empty.
        return choices.back().answer;
    }
};

} // namespace

std::shared_ptr<UserDialogs> desktopDialogs() { return std::make_shared<DesktopDialogs>(); }

} // namespace kv::detail
