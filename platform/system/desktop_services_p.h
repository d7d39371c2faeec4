// SPDX-License-Identifier: MIT
#pragma once
#include "kv/services.h"
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;

namespace kv::detail {

// The real services, one file each; services.cpp puts them in force.
std::shared_ptr<UserDialogs> desktopDialogs();
std::shared_ptr<SoundOutput> desktopSound();
std::shared_ptr<Launcher> desktopLauncher();
std::shared_ptr<ClipboardAccess> desktopClipboard();
std::shared_ptr<Clock> systemClock();

// The printer that the Print dialog sets up and print output prints on.
QPrinter& sharedPrinter();
QString qtNameFilter(const FilterEntry& entry);

// Prints through Qt Print Support: each job on the printer that printerForJob gives.
// A job's page is kept until endDoc and only then painted onto the printer, because a job
// that Qt has begun cannot be taken back (its PDF and CUPS engines ignore abort()): so an
// aborted job sends nothing.
// A printer is sent one job for each endDoc. A file cannot take a job after another (each
// would overwrite the last), so the jobs that one command sends to the same file are its
// pages: the file is finished when the command has returned to the event loop, when a job
// is aborted, or when a job goes elsewhere.
class QtPrintOutput : public PrintOutput {
public:
    explicit QtPrintOutput(std::function<QPrinter&()> printerForJob);
    ~QtPrintOutput() override;
    void paintPicture(const Picture& picture, double xTwips, double yTwips) override;
    void endDoc() override;
    void abortDoc() override;
    // Finishes the file that is being written, if any.
    void finishFile();

private:
    struct Placed;
    struct FileRun;
    void paintPage(QPainter& painter, QPrinter& printer, const std::vector<Placed>& page);
    std::function<QPrinter&()> m_printerForJob;
    std::vector<Placed> m_page;
    std::unique_ptr<FileRun> m_file;
};

} // namespace kv::detail
