// SPDX-License-Identifier: MIT
#pragma once
#include "kv/picture.h"
#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <memory>
#include <mutex>

class QPainter;

namespace kv::detail {

// What a picture holds: the file's bytes (decoded when first needed) or decoded pixels.
struct PictureData {
    enum class Source { Pixels, Jpeg, Metafile };

    PictureType type = PictureType::Bitmap;
    Source source = Source::Pixels;
    QSize size;
    QByteArray bytes;      // the file's content, for lazy decoding and metafile playback
    bool hasAlpha = false; // transparent parts show the background

    static std::shared_ptr<PictureData> fromImage(QImage image, PictureType type = PictureType::Bitmap);
    // A metafile, kept as its bytes and played at each draw, at the size its header gives; null
    // when the bytes are no metafile or give it no size.
    static std::shared_ptr<PictureData> fromMetafile(QByteArray bytes);

    // The picture at its own size (decoded once, then kept).
    const QImage& fullImage() const;
    bool isDecoded() const { return m_decoded; }
    // Draws the picture's source rectangle (in its own pixels) into target.
    void draw(QPainter& painter, const QRectF& target, const QRectF& source) const;
    void draw(QPainter& painter, const QPointF& topLeft) const;

private:
    QImage scaledImage(const QSize& target) const;
    mutable QImage m_full;
    mutable bool m_decoded = false;
};

// Decodes with Qt's readers (at `scaled` when valid); null when the read fails, but for a JPEG
// broken part way, which keeps the rows read and is black below them (one of which not even
// the first row decodes is null).
QImage readWithQt(const QByteArray& bytes, const QSize& scaled = {});

// The picture's pixels, without decoding more than needed.
inline const std::shared_ptr<PictureData>& dataOf(const Picture& picture) { return picture.data(); }

} // namespace kv::detail
