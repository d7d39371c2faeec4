// SPDX-License-Identifier: MIT
// libFuzzer entry for the metafile player: probe the bytes, then play them into a small
// picture. Text needs the font database, hence an offscreen QGuiApplication.
#include "codec/codec.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto natural = kv::codec::probeWmf(data, size);
    if (!natural)
        return 0;
    // Small and capped, whatever the file asks for: the drawing is what is under test.
    const QSize target = natural->scaled(QSize(96, 96), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QImage image(target, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    kv::codec::playWmf(data, size, painter, QRectF(QPointF(0, 0), QSizeF(target)));
    return 0;
}
