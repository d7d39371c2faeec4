// SPDX-License-Identifier: MIT
// The limits: what libjpeg-turbo itself needs to decode a file, with nothing around it.
#pragma once
#include <QByteArray>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

namespace kvbench {

// The smallest M of libjpeg's M/8 scales at which the picture is at least `target` large.
int dctScaleFor(QSize picture, QSize target);

// Decodes the whole file at scale M/8 into `out` as 4-byte pixels. The caller gives a buffer
// whose pages are already mapped (it is grown, and then touched, only when too small).
// Returns the decoded size, or an empty size on failure.
QSize decodeInto(const QByteArray& bytes, int scaleNum, std::vector<std::uint8_t>& out);

// One pass over a 24-bit bottom-up BMP: its rows converted into 4-byte pixels (QImage's RGB32),
// read from the mapped file into `out`, a buffer whose pages are already mapped (grown, and
// then touched, only when too small). Returns the size, or an empty size on failure.
QSize convertBmpInto(const QString& path, std::vector<std::uint8_t>& out);

} // namespace kvbench
