// SPDX-License-Identifier: MIT
#pragma once
#include <memory>
#include <string>

namespace kv {

namespace detail {
struct PictureData;
}

enum class PictureType { None = 0, Bitmap = 1, Metafile = 2, Icon = 3 };

// A picture object: a bitmap (also a decoded GIF or JPEG), an icon or cursor, or a metafile.
// Copies share one picture; pixels are decoded when first needed, at the scale that the use needs.
class Picture {
public:
    Picture() = default;
    explicit Picture(std::shared_ptr<detail::PictureData> data);

    bool isEmpty() const { return !m_data; }
    PictureType type() const;
    // The picture's own size in pixels (a metafile's at 96 dots per inch).
    int width() const;
    int height() const;

    // True when both hold the same picture object.
    bool sameAs(const Picture& other) const { return m_data == other.m_data; }
    const std::shared_ptr<detail::PictureData>& data() const { return m_data; }

private:
    std::shared_ptr<detail::PictureData> m_data;
};

// The empty picture.
Picture LoadPicture();
// A picture from a BMP, GIF, JPEG, ICO, CUR or WMF file, recognised by its content. Raises
// FileNotFound, PathFileAccess, InvalidPicture or OutOfMemory. The name is used unchanged.
Picture LoadPicture(const std::string& fileName);

// A picture that belongs to a window definition, built into the program (by its file name).
Picture definitionPicture(const std::string& name);

} // namespace kv
