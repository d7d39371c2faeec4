// SPDX-License-Identifier: MIT
// The bitmaps a metafile carries: DIBs (through the shared decoder) and the old
// device-dependent Bitmap16 layout.
#pragma once
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv::codec::wmf {

// Refused above this many pixels, whatever the bytes present could hold.
inline constexpr std::int64_t maxBitmapPixels = std::int64_t(64) * 1024 * 1024;

struct MetafileDib {
    QImage image;       // top row first
    bool bottomUp = true;
};

// A packed DIB inside a record. palette: the selected logical palette, used when
// colorUsage says the colour table holds indices into it.
MetafileDib decodeMetafileDib(const std::uint8_t* data, std::size_t size, int colorUsage, const std::vector<QRgb>& palette);

// Bitmap16: type, width, height, bytes per row, planes, bits per pixel, then top-down rows.
// bitsOffset says where the rows start relative to data. Monochrome bits 0 and 1 take
// zeroColour and oneColour.
QImage decodeBitmap16(const std::uint8_t* data, std::size_t size, std::size_t bitsOffset, QRgb zeroColour, QRgb oneColour);

} // namespace kv::codec::wmf
