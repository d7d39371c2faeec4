// SPDX-License-Identifier: MIT
#include "kv/system.h"
#include "kv/error.h"
#include "kv/services.h"
#include <QDesktopServices>
#include <QUrl>
#include <algorithm>
#include "launcher.h"
#include "registry_store.h"

namespace kv {

namespace {
// Backslashes in the program's path texts are path separators here.
std::string hostPath(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}
} // namespace

std::int32_t sndPlaySoundA(const std::string& soundName, std::int32_t flags)
{
    (void)flags;
    SoundOutput& sound = *services().sound;
    if (sound.playFile(hostPath(soundName)))
        return 1;
    sound.playDefault();
    return 0;
}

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

namespace {
registry::RegistryStore& store()
{
    static registry::RegistryStore current;
    return current;
}
} // namespace

std::int32_t RegOpenKeyExA(std::int32_t hKey, const std::string& subKey, std::int32_t, std::int32_t, std::int32_t& result)
{
    // Read afresh at each open, so an edited file takes effect at once.
    const std::string& file = services().registryFile;
    store() = registry::RegistryStore::fromFile(file.empty() ? registry::defaultRegistryPath() : file);
    return registry::openKey(store(), hKey, subKey, result);
}

std::int32_t RegQueryValueExA(std::int32_t hKey, const std::string& valueName, std::int32_t, std::int32_t& type,
    std::uint8_t* data, std::int32_t& dataSize)
{
    return registry::queryValue(hKey, valueName, type, data, dataSize);
}

std::int32_t RegCloseKey(std::int32_t hKey) { return registry::closeKey(hKey); }

std::string Dir(const std::string& pattern, std::int32_t attributes) { return launch::findFirst(pattern, attributes); }

} // namespace kv
