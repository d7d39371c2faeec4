// SPDX-License-Identifier: MIT
#pragma once
#include <QByteArray>

class QImage;

namespace kv::detail {

// A PNG file of the image, made for speed: the fastest deflate level, bands of rows compressed
// side by side. Alpha is kept when the image has it. Empty for an empty image.
QByteArray writePng(const QImage& image);

} // namespace kv::detail
