// SPDX-License-Identifier: MIT
// The picture object, and where the pictures kept as bytes are decoded: a JPEG when first
// shown, at the scale shown; a metafile played at each draw.
#include "picture_p.h"
#include "codec/codec.h"
#include "codec/jpeg.h"
#include <QBuffer>
#include <QImageReader>
#include <QPainter>

namespace kv {

Picture::Picture(std::shared_ptr<detail::PictureData> data)
    : m_data(std::move(data))
{
}

PictureType Picture::type() const { return m_data ? m_data->type : PictureType::None; }
int Picture::width() const { return m_data ? m_data->size.width() : 0; }
int Picture::height() const { return m_data ? m_data->size.height() : 0; }

namespace detail {

QImage readWithQt(const QByteArray& bytes, const QSize& scaled)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(int(codec::maxDecodedBytes >> 20) + 1);
    QImage image;
    if (scaled.isValid()) {
        reader.setScaledSize(scaled);
    } else if (reader.format() == "jpeg") {
        if (!codec::jpegDecodes(bytes))
            return {};
        // Qt's JPEG reader decodes into the image it is given when size and format fit.
        image = codec::allocateImage(reader.size(), reader.imageFormat());
    }
    const uchar* given = image.isNull() ? nullptr : image.constBits();
    if (reader.read(&image))
        return image;
    // A scan broken part way leaves the rows not reached as they were: keep them only in our
    // zeroed buffer, never in one that Qt allocated.
    if (given && !image.isNull() && image.constBits() == given)
        return image;
    return {};
}

std::shared_ptr<PictureData> PictureData::fromImage(QImage image, PictureType type)
{
    auto data = std::make_shared<PictureData>();
    data->type = type;
    data->size = image.size();
    data->hasAlpha = image.hasAlphaChannel();
    data->m_full = std::move(image);
    data->m_decoded = true;
    return data;
}

std::shared_ptr<PictureData> PictureData::fromMetafile(QByteArray bytes)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const auto n = std::size_t(bytes.size());
    const auto size = codec::looksLikeWmf(p, n) ? codec::probeWmf(p, n) : std::nullopt;
    if (!size || size->isEmpty())
        return nullptr;
    auto data = std::make_shared<PictureData>();
    data->type = PictureType::Metafile;
    data->source = Source::Metafile;
    data->size = *size;
    data->hasAlpha = true;
    data->bytes = std::move(bytes);
    return data;
}

const QImage& PictureData::fullImage() const
{
    if (m_decoded)
        return m_full;
    m_decoded = true;
    switch (source) {
    case Source::Metafile: {
        // The drawing at its own size, for uses that need pixels (Copy, Print, a bitmap's draw),
        // on its white page as draw() plays it.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        codec::playWmf(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), painter,
            QRectF(QPointF(0, 0), QSizeF(size)));
        painter.end();
        m_full = image;
        break;
    }
    default:
        if (source == Source::Jpeg)
            m_full = codec::decodeJpeg(bytes);
        if (m_full.isNull())
            m_full = readWithQt(bytes);
        if (!m_full.isNull() && m_full.size() != size)
            m_full = m_full.scaled(size);
        break;
    }
    return m_full;
}

QImage PictureData::scaledImage(const QSize& target) const
{
    // A JPEG not yet decoded is decoded at the DCT scale just above the target, then scaled once;
    // the full size is left undecoded until a use needs it.
    if (!m_decoded && source == Source::Jpeg && target.width() < size.width() && target.height() < size.height()) {
        if (!codec::jpegNeedsFullSize(size, target)) {
            QImage reduced = codec::decodeJpeg(bytes, target);
            if (!reduced.isNull())
                return reduced.size() == target
                    ? reduced
                    : reduced.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    const QImage& full = fullImage();
    if (full.isNull())
        return {};
    return full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void PictureData::draw(QPainter& painter, const QPointF& topLeft) const
{
    draw(painter, QRectF(topLeft, QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
}

void PictureData::draw(QPainter& painter, const QRectF& target, const QRectF& src) const
{
    if (target.isEmpty() || src.isEmpty())
        return;
    if (source == Source::Metafile) {
        const qreal sx = target.width() / src.width();
        const qreal sy = target.height() / src.height();
        const QRectF whole(target.left() - src.left() * sx, target.top() - src.top() * sy, size.width() * sx,
            size.height() * sy);
        painter.save();
        painter.setClipRect(target, Qt::IntersectClip);
        // A metafile draws only its ink: it is played onto white, the page it was made for, or
        // dark ink vanishes on a dark back colour.
        painter.fillRect(whole, Qt::white);
        codec::playWmf(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), painter,
            whole);
        painter.restore();
        return;
    }
    const bool whole = src == QRectF(QPointF(0, 0), QSizeF(size));
    if (target.size() == src.size()) {
        painter.drawImage(target.topLeft(), fullImage(), src);
        return;
    }
    const QSize targetSize = target.size().toSize();
    if (whole && !targetSize.isEmpty() && qint64(targetSize.width()) * targetSize.height() <= qint64(size.width()) * size.height() * 4) {
        painter.drawImage(target.topLeft(), scaledImage(targetSize));
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, fullImage(), src);
    painter.restore();
}

} // namespace detail

} // namespace kv
