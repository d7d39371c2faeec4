// SPDX-License-Identifier: MIT
// The clipboard's types by their MIME names: the two we offer, and those we take, in our order
// of preference. One list for the clipboard, its tests and its fuzzer.
#pragma once
#include <array>
#include <string_view>

namespace kv::clipboard_types {

inline constexpr std::string_view png = "image/png";
inline constexpr std::string_view bmp = "image/bmp";
// The office suite's bitmap, a DIB without a file header.
inline constexpr std::string_view officeBitmap = "application/x-openoffice-bitmap;windows_formatname=\"Bitmap\"";
// The office suite names its metafile flavour after the Windows format, which varies: taken
// by this prefix alone, before the others.
inline constexpr std::string_view officeMetafilePrefix = "application/x-openoffice-wmf";

// Ours, PNG first: programs that take the first type get a small one.
inline constexpr std::array<std::string_view, 2> offered = { png, bmp };

inline constexpr std::array<std::string_view, 6> metafiles = { "image/wmf", "image/x-wmf", "application/x-msmetafile",
    "image/x-win-metafile", "application/x-wmf", "application/wmf" };

inline constexpr std::array<std::string_view, 11> bitmaps = { png, bmp, "image/x-bmp", "image/jpeg",
    "application/x-qt-image", officeBitmap, "image/gif", "image/x-MS-bmp", "image/tiff", "image/webp",
    "image/x-portable-pixmap" };

} // namespace kv::clipboard_types
