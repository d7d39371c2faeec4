// SPDX-License-Identifier: MIT
#pragma once
#include "picture.h"
#include <cstdint>
#include <optional>

namespace kv {

inline constexpr int vbCFBitmap = 2;
inline constexpr int vbCFMetafile = 3;

// The desktop's clipboard, shared with other programs.
class ClipboardObject {
public:
    // True (-1) when the clipboard offers the format.
    std::int16_t GetFormat(int format) const;
    // The clipboard's picture; without a format the bitmap is taken before the metafile.
    Picture GetData(std::optional<int> format = std::nullopt) const;
    void Clear();
    void SetData(const Picture& picture, std::optional<int> format = std::nullopt);
};

extern ClipboardObject Clipboard;

} // namespace kv
