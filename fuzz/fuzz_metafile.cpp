// SPDX-License-Identifier: MIT
// The metafile player straight on arbitrary bytes: recognising, sizing, and playing into
// targets of several shapes (the fitted display, a stretched one, a tiny one).
#include "codec/codec.h"
#include "fuzz_support.h"

#include <QImage>
#include <QPainter>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kv::fuzz::startToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kv::codec;
    const bool recognised = looksLikeWmf(data, size);
    const std::optional<QSize> natural = probeWmf(data, size);
    if (natural && (natural->width() <= 0 || natural->height() <= 0 || natural->width() > 16384 || natural->height() > 16384))
        __builtin_trap();
    // Playing needs no size; it must cope with anything, recognised or not.
    QImage target(80, 60, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    {
        QPainter painter(&target);
        playWmf(data, size, painter, QRectF(0, 0, 80, 60));
        if (recognised) {
            playWmf(data, size, painter, QRectF(-500, 10, 2000, 3));
            playWmf(data, size, painter, QRectF(5, 5, 1, 1));
        }
    }
    return 0;
}
