// SPDX-License-Identifier: MIT
#include "picture_p.h"
#include "kv/error.h"
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#ifdef KV_HAVE_CODEC
#include "codec/codec.h"
#endif

namespace kv {

// Loads pictures from files and paints them, putting off decoding where it can. LoadPicture
// chooses the format from the leading bytes: what the codec decodes goes through fromImage with
// its pixels ready, while a metafile, JPEG or GIF keeps its file bytes and a size read up front.
// fullImage decodes JPEG and GIF bytes on first use and keeps the result in the object;
// scaledImage and draw build on it, with shortcuts that can avoid a full decode.
Picture::Picture(std::shared_ptr<detail::PictureData> data)
    : m_data(std::move(data))
{
}

PictureType Picture::type() const { return m_data ? m_data->type : PictureType::None; }
int Picture::width() const { return m_data ? m_data->size.width() : 0; }
int Picture::height() const { return m_data ? m_data->size.height() : 0; }

namespace detail {

namespace {

// Larger decodes are refused (Qt's own default limit is far lower).
constexpr qint64 maxDecodedBytes = qint64(2047) * 1024 * 1024;
constexpr qint64 maxFileBytes = qint64(1024) * 1024 * 1024;

bool tooLarge(const QSize& size)
{
    return qint64(size.width()) * size.height() * 4 > maxDecodedBytes;
}

QImage readWithQt(const QByteArray& bytes, const QSize& scaled = {})
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applying a stored rotation could swap width and height, which would no longer agree with the
    // size LoadPicture took from the reader.
    reader.setAutoTransform(false);
    if (scaled.isValid())
        reader.setScaledSize(scaled);
    QImage image;
    // The result is not tested: whatever the reader put into image is returned, so a picture that
    // breaks off may come back in part, and a null image means nothing was read.
    reader.read(&image);
    return image;
}

} // namespace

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

const QImage& PictureData::fullImage() const
{
    if (m_decoded)
        return m_full;
    m_decoded = true;
    switch (source) {
    case Source::Metafile: {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        draw(painter, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
        painter.end();
        m_full = image;
        break;
    }
    default:
        m_full = readWithQt(bytes);
        // Callers measure source rectangles in size, so an image that decodes to other dimensions
        // is stretched to match.
        if (!m_full.isNull() && m_full.size() != size)
            m_full = m_full.scaled(size);
        break;
    }
    return m_full;
}

// Only a target smaller on both sides takes the JPEG shortcut: 4000 by 3000 goes to 800 by 600
// this way, but not to 800 by 3000. Its result is not kept, so each such call decodes again.
// Proportions follow the target, not the picture.
QImage PictureData::scaledImage(const QSize& target) const
{
    // A JPEG not yet decoded is decoded straight at the scale the target needs.
    if (!m_decoded && source == Source::Jpeg && target.width() < size.width() && target.height() < size.height())
        return readWithQt(bytes, target);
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
    if (source == Source::Metafile && !m_decoded) {
#ifdef KV_HAVE_WMF
        const qreal sx = target.width() / src.width();
        const qreal sy = target.height() / src.height();
        // Places the whole drawing so that src falls on target. For a size of 100 by 50, src at
        // (50, 0) sized 50 by 50 and target at (10, 10) sized 100 by 100, both scales are 2 and
        // the whole lies at (-90, 10) sized 200 by 100; the clip then shows its right half.
        const QRectF whole(target.left() - src.left() * sx, target.top() - src.top() * sy, size.width() * sx,
            size.height() * sy);
        painter.save();
        painter.setClipRect(target, Qt::IntersectClip);
        codec::playWmf(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), painter,
            whole);
        painter.restore();
#endif
        return;
    }
    const bool whole = src == QRectF(QPointF(0, 0), QSizeF(size));
    if (target.size() == src.size()) {
        painter.drawImage(target.topLeft(), fullImage(), src);
        return;
    }
    const QSize targetSize = target.size().toSize();
    // Scaling beforehand makes a temporary image, so it is limited to four times the picture's
    // area: 100 by 100 allows 200 by 200, but 300 by 300 is left to the painter. A target that
    // rounds to no pixels goes there too.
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

Picture LoadPicture() { return Picture(); }

// The :/ prefix makes Qt read from resources built into the program, with the same checks and
// errors as for a file.
Picture definitionPicture(const std::string& name) { return LoadPicture(":/korvanel/" + name); }

Picture LoadPicture(const std::string& fileName)
{
    using detail::PictureData;
    const QString name = QString::fromStdString(fileName);
    const QFileInfo info(name);
    if (name.isEmpty() || !info.exists())
        raise(ErrorNumber::FileNotFound);
    if (info.isDir())
        raise(ErrorNumber::PathFileAccess);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        raise(ErrorNumber::PathFileAccess);
    if (file.size() > detail::maxFileBytes)
        raise(ErrorNumber::OutOfMemory);
    QByteArray bytes = file.readAll();
    // readAll cannot report a failure itself, so a read that broke off shows only here.
    if (file.error() != QFileDevice::NoError)
        raise(ErrorNumber::PathFileAccess);

    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const auto n = std::size_t(bytes.size());
    auto data = std::make_shared<PictureData>();

#ifdef KV_HAVE_CODEC
    auto fromDecoded = [&](codec::Decoded decoded, PictureType type) {
        if (decoded.error == codec::DecodeError::TooLarge)
            raise(ErrorNumber::OutOfMemory);
        if (!decoded)
            raise(ErrorNumber::InvalidPicture);
        return Picture(PictureData::fromImage(std::move(decoded.image), type));
    };
    if (n >= 2 && p[0] == 'B' && p[1] == 'M')
        return fromDecoded(codec::decodeBmp(p, n), PictureType::Bitmap);
    if (codec::looksLikeIcon(p, n))
        return fromDecoded(codec::decodeIcon(p, n), PictureType::Icon);
#endif
#ifdef KV_HAVE_WMF
    if (codec::looksLikeWmf(p, n)) {
        const auto size = codec::probeWmf(p, n);
        if (!size || size->isEmpty())
            raise(ErrorNumber::InvalidPicture);
        data->type = PictureType::Metafile;
        data->source = PictureData::Source::Metafile;
        data->size = *size;
        data->hasAlpha = true;
        data->bytes = std::move(bytes);
        return Picture(data);
    }
#endif
    PictureData::Source source;
    // Files are recognised by content, not by extension. Other kinds that Qt could read, PNG among
    // them, end in InvalidPicture.
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        source = PictureData::Source::Jpeg;
    else if (n >= 6 && (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")))
        source = PictureData::Source::Gif;
#ifndef KV_HAVE_CODEC
    else if (n >= 2 && p[0] == 'B' && p[1] == 'M')
        source = PictureData::Source::Bmp;
#endif
    else
        raise(ErrorNumber::InvalidPicture);

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.isEmpty())
        raise(ErrorNumber::InvalidPicture);
    if (detail::tooLarge(size))
        raise(ErrorNumber::OutOfMemory);
    // The buffer works on bytes itself, so it is closed before they are moved away. The pixels are
    // not decoded yet, so damage further into the file may go unnoticed here.
    buffer.close();
    data->source = source;
    data->size = size;
    data->hasAlpha = source == PictureData::Source::Gif;
    data->bytes = std::move(bytes);
    return Picture(data);
}

} // namespace kv
