// SPDX-License-Identifier: MIT
// The services in force: the real outside world (Qt's dialogs, ALSA, CUPS through Qt Print
// Support, the desktop's handler for addresses, the clipboard, the system clock) unless a test put its own.
#include "desktop_services_p.h"
#include <QPrinter>

namespace kv {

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
    if (!s.dialogs)
        useDesktopServices();
    return s;
}

void useDesktopServices()
{
    Services& s = current();
    s.dialogs = detail::desktopDialogs();
    s.sound = detail::desktopSound();
    s.printer = std::make_shared<detail::QtPrintOutput>([]() -> QPrinter& { return detail::sharedPrinter(); });
    s.launcher = detail::desktopLauncher();
    s.clipboard = detail::desktopClipboard();
    s.clock = detail::systemClock();
    s.registryFile.clear();
}

} // namespace kv
