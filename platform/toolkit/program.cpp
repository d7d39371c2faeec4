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
#include <exception>
#include <memory>
#include <new>
#include <vector>

namespace kv {

namespace {
int loadedForms = 0;
std::vector<std::unique_ptr<Form>> unloaded;
std::unique_ptr<QApplication> ownApplication;
int fakeArgc = 1;
char fakeName[] = "korvanel";
char* fakeArgv[] = { fakeName, nullptr };

// Whatever a handler let through, as the toolkit's error.
Error asError(const std::exception_ptr& caught)
{
    try {
        std::rethrow_exception(caught);
    } catch (const Error& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return Error(ErrorNumber::OutOfMemory);
    } catch (const std::exception& fault) {
        Error error(ErrorNumber::InternalError);
        error.explain({}, errorReason(ErrorNumber::InternalError) + " (" + fault.what() + ")");
        return error;
    } catch (...) {
        return Error(ErrorNumber::InternalError);
    }
}

void quitWhenNoneLoaded()
{
    if (loadedForms == 0 && QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            if (loadedForms == 0)
                QCoreApplication::quit();
        });
}
} // namespace

void initToolkit(int& argc, char** argv)
{
    if (!QCoreApplication::instance())
        ownApplication = std::make_unique<QApplication>(argc, argv);
    // Docks and task switchers find the desktop file by these: the X11 class is the
    // application's name, the Wayland app id the desktop file's name.
    QCoreApplication::setApplicationName(QStringLiteral("io.korvanel.Korvanel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.korvanel.Korvanel"));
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
    std::exception_ptr caught;
    try {
        handler();
        return;
    } catch (...) {
        caught = std::current_exception();
    }
    try {
        MsgBox(untrappedErrorText(asError(caught)), vbOKOnly | vbExclamation);
    } catch (...) {
        // Not even the box could be shown (no memory left): the program goes on.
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
    QTimer::singleShot(0, [] { unloaded.clear(); });
}

} // namespace detail

} // namespace kv
