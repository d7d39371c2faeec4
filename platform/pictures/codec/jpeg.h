// SPDX-License-Identifier: MIT
// JPEG pictures through libjpeg(-turbo). RGB and grey scans only: CMYK and the like are left to
// Qt's reader, which knows their conventions.
#pragma once
#include "codec/codec.h"
#include <QByteArray>

namespace kv::codec {

// The picture's size from its header, or an invalid size.
QSize jpegSize(const QByteArray& bytes);
// False when not even the first row decodes: a header that parses says nothing of the scan.
bool jpegDecodes(const QByteArray& bytes);
// Decodes at the smallest of libjpeg's M/8 scales that is at least `atLeast` (whole when
// empty). A scan damaged part way keeps the rows read (black below them); a null image when
// libjpeg cannot give RGB or grey pixels.
QImage decodeJpeg(const QByteArray& bytes, QSize atLeast = {});
// True when a decode at least `target` large needs the full size anyway.
bool jpegNeedsFullSize(const QSize& size, const QSize& target);

} // namespace kv::codec
