// SPDX-License-Identifier: MIT
#include "kv/program.h"
#include "clipboard_p.h"
#include "form_p.h"
#include "kv/app.h"
#include "kv/error.h"
#include "kv/msgbox.h"
#include <QApplication>
#include <QImageReader>
#include <QTimer>
#include <memory>
#include <new>
#include <vector>

namespace kv {

namespace {
// Runs the event loop for as long as forms are loaded and shows exceptions from handlers as
// message boxes. formLoaded and formUnloaded keep the count, and once it falls to zero a queued
// check ends the loop. destroyLater parks forms in unloaded for a later turn of the loop, and
// runEventLoop clears what remains before it lets its own application object go.
int loadedForms = 0;
std::vector<std::unique_ptr<Form>> unloaded;
std::unique_ptr<QApplication> ownApplication;
int fakeArgc = 1;
char fakeName[] = "korvanel";
char* fakeArgv[] = { fakeName, nullptr };

void quitWhenNoneLoaded()
{
    if (loadedForms == 0 && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            // Counted again because a form loaded since the timer was queued must keep the program
            // running.
            if (loadedForms == 0)
                QCoreApplication::quit();
        });
}
} // namespace

void initToolkit(int& argc, char** argv)
{
    if (!QCoreApplication::instance())
        ownApplication = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Large photographs must open: Qt's own limit is raised to the loader's (2047 MiB).
    QImageReader::setAllocationLimit(2047);
}

int runEventLoop()
{
    if (!QCoreApplication::instance())
        initToolkit(fakeArgc, fakeArgv);
    if (loadedForms == 0)
        return 0;
    const int status = QApplication::exec();
    unloaded.clear();
    detail::handClipboardToManager();
    // Our application object ends here, not among the static objects at exit.
    ownApplication.reset();
    return status;
}

void dispatch(const std::function<void()>& handler)
{
    if (!handler)
        return;
    std::string text;
    int number = 0;
    try {
        handler();
        return;
    } catch (const Error& error) {
        number = int(error.number());
        text = error.what();
    } catch (const std::bad_alloc&) {
        number = int(ErrorNumber::OutOfMemory);
        text = errorText(ErrorNumber::OutOfMemory);
    } catch (const std::exception& error) {
        number = 51;
        text = std::string("Internal error: ") + error.what();
    }
    try {
        MsgBox("Run-time error '" + std::to_string(number) + "':\n\n" + text, vbOKOnly);
    } catch (...) {
    }
}

namespace detail {

void formLoaded() { ++loadedForms; }

void formUnloaded()
{
    --loadedForms;
    quitWhenNoneLoaded();
}

void destroyLater(std::unique_ptr<Form> form)
{
    form->formImpl().hideNow();
    formUnloaded();
    unloaded.push_back(std::move(form));
    // Destroying the form waits for the event loop, so a form that unloads itself from its own
    // handler is not deleted during this call.
    QTimer::singleShot(0, [] { unloaded.clear(); });
}

} // namespace detail

} // namespace kv
