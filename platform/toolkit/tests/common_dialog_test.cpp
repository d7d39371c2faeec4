// SPDX-License-Identifier: MIT
// The real Open dialog gets the title and the filter's entries; Cancel is the toolkit's error.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <fakes.h>
#include <gtest/gtest.h>
#include <kv/common_dialog.h>
#include <kv/control.h>
#include <kv/error.h>
#include <kv/services.h>
#include <map>

namespace {

// Follows a file filter from its text to the Open dialog and the dialog's answer. parseFilter() is
// tested by itself, then through the real dialog, which holds up openFile() until it is closed: a
// zero timer set beforehand runs inside the dialog's event loop, finds it as the active modal
// widget, inspects it and rejects it. The last test puts fake services in place of the desktop's,
// to check when a cancelled dialog raises an error.
TEST(CommonDialog, FilterTextGivesItsEntriesInOrder)
{
    // Six fields make three pairs; the bar at the end must not start a fourth.
    const auto entries = kv::parseFilter("All Picture Files|*.gif;*.jpg|GIF|*.gif|All Files|*.*|");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].description, "All Picture Files");
    EXPECT_EQ(entries[0].patterns, "*.gif;*.jpg");
    EXPECT_EQ(entries[2].patterns, "*.*");
}

TEST(CommonDialog, RealOpenDialogShowsTitleAndEntriesAndCancelRaises)
{
    kv::useDesktopServices();
    QString title;
    QStringList filters, selected;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        filters = dialog->nameFilters();
        selected << dialog->selectedNameFilter();
        // Without this the dialog stays open and openFile() does not return.
        dialog->reject();
    });
    kv::Services& services = kv::services();
    const auto answer = services.dialogs->openFile("Open",
        kv::parseFilter("All Picture Files|*.gif;*.jpg;*.bmp;*.ico;*.cur;*.wmf|GIF|*.gif|BMP|*.bmp|JPG|*.jpg|ICO|*.ico|"
                        "WMF|*.wmf|CUR|*.cur|All Files|*.*|"));
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(title, "Open");
    ASSERT_EQ(filters.size(), 8);
    EXPECT_EQ(filters[0], "All Picture Files (*.gif *.jpg *.bmp *.ico *.cur *.wmf)");
    // The pattern *.* has to become a lone star, because in Qt it would leave out names without a
    // dot.
    EXPECT_EQ(filters[7].toStdString(), "All Files (*)");
    EXPECT_EQ(selected.value(0), filters[0]);
}

TEST(CommonDialog, RealOpenDialogListsWhatEachEntryMatches)
{
    kv::useDesktopServices();
    QTemporaryDir dir;
    // README has no dot, and SCAN.BMP is in capitals while the filters are in small letters.
    const QStringList files = { "README", "notes.txt", "photo.gif", "SCAN.BMP" };
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    std::map<QString, QString> listed;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* model = dialog->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        dialog->setDirectory(dir.path());
        // The listing is read in the background: wait until every file is known.
        const QModelIndex folder = model->index(dir.path());
        // Lets every name through while waiting; under the first entry's filter README and
        // notes.txt would be hidden and the count would not reach four.
        model->setNameFilters({ "*" });
        QElapsedTimer waited;
        waited.start();
        while (model->rowCount(folder) < files.size() && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        for (const QString& entry : dialog->nameFilters()) {
            dialog->selectNameFilter(entry);
            // The model filters on its next sort, a moment later.
            QElapsedTimer sorted;
            sorted.start();
            while (sorted.elapsed() < 100)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            QStringList names;
            for (int row = 0; row < model->rowCount(folder); ++row)
                names << model->index(row, 0, folder).data().toString();
            // Capitals sort before small letters, so SCAN.BMP comes ahead of notes.txt in the
            // expected lists.
            names.sort();
            // The key is the text before the patterns: "GIF (*.gif)" is kept under "GIF".
            listed[entry.section(" (", 0, 0)] = names.join(' ');
        }
        dialog->reject();
    });
    kv::services().dialogs->openFile("Open",
        kv::parseFilter("All Picture Files|*.gif;*.jpg;*.bmp;*.ico;*.cur;*.wmf|GIF|*.gif|BMP|*.bmp|All Files|*.*|"));
    // Names are matched without regard to case, as on the original platform.
    EXPECT_EQ(listed["All Picture Files"].toStdString(), "SCAN.BMP photo.gif");
    EXPECT_EQ(listed["GIF"].toStdString(), "photo.gif");
    EXPECT_EQ(listed["BMP"].toStdString(), "SCAN.BMP");
    EXPECT_EQ(listed["All Files"].toStdString(), "README SCAN.BMP notes.txt photo.gif");
}

TEST(CommonDialog, CancelRaisesOnlyWithCancelError)
{
    kv::test::FakeServices fakes;
    struct Holder : kv::Container {
    } holder;
    kv::CommonDialog dialog(holder, { .dialogTitle = "Open", .filter = "All Files|*.*|" });
    EXPECT_NO_THROW(dialog.ShowOpen());
    // From here on the same cancelled dialog, with no answer queued, has to raise.
    dialog.setCancelError(-1);
    try {
        dialog.ShowOpen();
        FAIL() << "no error";
    } catch (const kv::Error& e) {
        EXPECT_EQ(e.number(), kv::ErrorNumber::CommonDialogCancel);
    }
    // The spaces at both ends are part of the name and must survive; with an answer given,
    // CancelError raises nothing.
    fakes.dialogs->openAnswers.push_back(std::string(" a name with spaces "));
    dialog.ShowOpen();
    EXPECT_EQ(dialog.FileName(), " a name with spaces ");
}

} // namespace
