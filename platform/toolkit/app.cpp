// SPDX-License-Identifier: MIT
#include "kv/app.h"
#include <filesystem>
#include <system_error>

namespace kv {

Application App;

std::string Application::Path() const
{
    if (!m_path.empty())
        return m_path;
    std::error_code error;
    // The kernel's link names the real file, so a start through the command's symbolic link
    // gives the program's own folder, where the links to its sounds lie.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::filesystem::current_path(error).string();
    std::string folder = exe.parent_path().string();
    return folder.empty() ? "/" : folder;
}

void Application::setVersion(std::int16_t major, std::int16_t minor, std::int16_t revision)
{
    m_major = major;
    m_minor = minor;
    m_revision = revision;
}

} // namespace kv
