// SPDX-License-Identifier: MIT
// Shared by the fuzz targets: the toolkit started as the program starts it, on the offscreen
// platform, and the loader fed from memory through a file name.
#pragma once
#include <kv/picture.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::fuzz {

// Starts the toolkit once (QApplication on the offscreen platform, the program's image limits).
void startToolkit();

// A file whose content is replaced for every input; its name goes to LoadPicture.
class InputFile {
public:
    InputFile();
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    // Writes the bytes and answers the name to load them from.
    const std::string& write(const std::uint8_t* data, std::size_t size);

private:
    int m_fd = -1;
    std::string m_name;
};

// Uses a picture as the viewer does: its size, its pixels (when small enough to be worth it),
// a scaled draw as the fitted display makes, and a part of it as the scrolled display shows.
void exercise(const Picture& picture);

} // namespace kv::fuzz
