// SPDX-License-Identifier: MIT
// Starting programs, and the desktop's handler for addresses.
#include "launcher.h"
#include "desktop_services_p.h"
#include "host_path.h"
#include "kv/error.h"
#include "kv/system.h"

#include <QByteArray>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace launch {

namespace {

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::optional<std::int64_t> startDetached(const std::string& path)
{
    // The checks up front make the usual failures synchronous and keep the meaning of the text
    // to the file it names.
    if (path.empty() || path.find('\0') != std::string::npos || !isRegularFile(path)
        || ::access(path.c_str(), X_OK) != 0)
        return std::nullopt;
    // A bare name would make QProcess search PATH; "./" keeps it to the file just checked.
    const std::string program = path.find('/') == std::string::npos ? "./" + path : path;
    qint64 pid = 0;
    if (!QProcess::startDetached(QFile::decodeName(QByteArray::fromStdString(program)), {}, QString(), &pid))
        return std::nullopt;
    return static_cast<std::int64_t>(pid);
}

} // namespace launch

namespace detail {
namespace {

class DesktopLauncher : public Launcher {
public:
    bool openUrl(const std::string& address) override
    {
        return QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
    }
    std::optional<std::int64_t> startProgram(const std::string& path) override
    {
        return launch::startDetached(path);
    }
};

} // namespace

std::shared_ptr<Launcher> desktopLauncher() { return std::make_shared<DesktopLauncher>(); }

} // namespace detail

std::int32_t ShellExecuteA(HWND, const std::string& operation, const std::string& file, const std::string&,
    const std::string&, std::int32_t)
{
    // Only "open" is known; the address goes to the desktop's handler, never to a shell.
    std::string verb = operation;
    std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (!verb.empty() && verb != "open")
        return 31; // no association for that verb
    return services().launcher->openUrl(file) ? 42 : 31;
}

double Shell(const std::string& pathName, std::int32_t)
{
    const auto pid = services().launcher->startProgram(hostPath(pathName));
    if (!pid)
        raise(ErrorNumber::FileNotFound);
    return double(*pid);
}

} // namespace kv
