// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>

namespace kv {

// The application's properties: its folder, title and version.
class Application {
public:
    // The folder of the executable, with no final separator but at the root ("/").
    std::string Path() const;
    std::string Title() const { return m_title; }
    std::int16_t Major() const { return m_major; }
    std::int16_t Minor() const { return m_minor; }
    std::int16_t Revision() const { return m_revision; }

    void setTitle(std::string title) { m_title = std::move(title); }
    void setVersion(std::int16_t major, std::int16_t minor, std::int16_t revision);
    // Tests point the program at another folder (for its sounds).
    void setPath(std::string path) { m_path = std::move(path); }

private:
    std::string m_title;
    std::string m_path;
    std::int16_t m_major = 0, m_minor = 0, m_revision = 0;
};

extern Application App;

} // namespace kv
