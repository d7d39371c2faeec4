// SPDX-License-Identifier: MIT
#include "picture_p.h"
#include "kv/error.h"
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <map>
#include <csetjmp>
#include <cstdio>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>
#include "codec/codec.h"
#include "codec/gif.h"
#include <jpeglib.h>

namespace kv {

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

// Zeroed pixels (black, or transparent with alpha): what a decoder does not reach never shows
// leftover memory.
QImage allocateImage(const QSize& size, QImage::Format format)
{
    return codec::allocateImage(size, format);
}

// libjpeg reports a fatal error by longjmp back to the step that called it. Each step below
// keeps only plain C objects alive, so that the jump skips no destructor.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void jpegSilent(j_common_ptr) { }
void jpegMessage(j_common_ptr, int) { }

// Reads the header and chooses the output: the smallest of libjpeg's M/8 scales whose size is at
// least `atLeast` (the full size when that is empty).
bool jpegStart(jpeg_decompress_struct& info, JpegError& error, const QByteArray& bytes, QSize atLeast)
{
    if (setjmp(error.jump))
        return false;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (info.jpeg_color_space == JCS_GRAYSCALE)
        info.out_color_space = JCS_GRAYSCALE;
    else if (info.num_components == 3)
        info.out_color_space = JCS_EXT_BGRX; // libjpeg-turbo fills X with 0xFF: QImage's RGB32
    else
        return false; // CMYK and the like: Qt's reader knows their conventions
    info.scale_denom = 8;
    info.scale_num = 8;
    if (atLeast.isValid()) {
        for (unsigned m = 1; m < 8; ++m) {
            info.scale_num = m;
            jpeg_calc_output_dimensions(&info);
            if (info.output_width >= JDIMENSION(atLeast.width()) && info.output_height >= JDIMENSION(atLeast.height()))
                break;
            info.scale_num = 8;
        }
    }
    jpeg_calc_output_dimensions(&info);
    return true;
}

// Decodes the scan into bits. A scan damaged part way keeps the rows read before the damage
// (the rest stays black), as a truncated file does; false only when no pixels can be had.
bool jpegPixels(jpeg_decompress_struct& info, JpegError& error, uchar* bits, qsizetype bytesPerLine)
{
    volatile bool started = false;
    if (setjmp(error.jump))
        return started;
    if (!jpeg_start_decompress(&info))
        return false;
    started = true;
    constexpr int batch = 16;
    JSAMPROW rows[batch];
    while (info.output_scanline < info.output_height) {
        const JDIMENSION first = info.output_scanline;
        const int count = int(std::min<JDIMENSION>(batch, info.output_height - first));
        for (int i = 0; i < count; ++i)
            rows[i] = bits + qsizetype(first + JDIMENSION(i)) * bytesPerLine;
        if (jpeg_read_scanlines(&info, rows, JDIMENSION(count)) == 0)
            return true;
    }
    jpeg_finish_decompress(&info);
    return true;
}

struct JpegDecoder {
    jpeg_decompress_struct info {};
    JpegError error {};
    JpegDecoder()
    {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = jpegFail;
        error.manager.output_message = jpegSilent;
        error.manager.emit_message = jpegMessage;
        jpeg_create_decompress(&info);
    }
    ~JpegDecoder() { jpeg_destroy_decompress(&info); }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;
};

// Reads the first row at the smallest scale. Several scans would all be read before it, so
// they are read one at a time (buffered mode) and only as far as the first row needs.
bool jpegFirstRow(jpeg_decompress_struct& info, JpegError& error, const QByteArray& bytes)
{
    if (setjmp(error.jump))
        return false;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    info.scale_num = 1;
    info.scale_denom = 8;
    info.buffered_image = jpeg_has_multiple_scans(&info);
    info.do_block_smoothing = FALSE; // it would read a row ahead
    if (!jpeg_start_decompress(&info))
        return false;
    if (info.buffered_image && !jpeg_start_output(&info, info.input_scan_number))
        return false;
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
        info.output_width * JDIMENSION(info.output_components), 1);
    return jpeg_read_scanlines(&info, row, 1) == 1;
}

// The picture's size from its header, or an invalid size.
QSize jpegSize(const QByteArray& bytes)
{
    JpegDecoder decoder;
    if (!jpegStart(decoder.info, decoder.error, bytes, {}))
        return {};
    return QSize(int(decoder.info.image_width), int(decoder.info.image_height));
}

// False when not even the first row decodes: a header that parses says nothing of the scan.
bool jpegDecodes(const QByteArray& bytes)
{
    JpegDecoder decoder;
    return jpegFirstRow(decoder.info, decoder.error, bytes);
}

// Decodes at the smallest scale that is at least `atLeast` (whole when empty); a null image
// when libjpeg cannot give RGB or grey pixels.
QImage decodeJpeg(const QByteArray& bytes, QSize atLeast = {})
{
    JpegDecoder decoder;
    if (!jpegStart(decoder.info, decoder.error, bytes, atLeast))
        return {};
    const QSize out(int(decoder.info.output_width), int(decoder.info.output_height));
    if (tooLarge(out))
        return {};
    QImage image = allocateImage(
        out, decoder.info.out_color_space == JCS_GRAYSCALE ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull() || !jpegPixels(decoder.info, decoder.error, image.bits(), image.bytesPerLine()))
        return {};
    return image;
}

// True when a decode at least `target` large needs the full size anyway.
bool jpegNeedsFullSize(const QSize& size, const QSize& target)
{
    const auto scaled = [](int length, int m) { return (qint64(length) * m + 7) / 8; };
    for (int m = 1; m < 8; ++m)
        if (scaled(size.width(), m) >= target.width() && scaled(size.height(), m) >= target.height())
            return false;
    return true;
}

} // namespace

QImage readWithQt(const QByteArray& bytes, const QSize& scaled)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(int(maxDecodedBytes >> 20) + 1);
    QImage image;
    if (scaled.isValid()) {
        reader.setScaledSize(scaled);
    } else if (reader.format() == "jpeg") {
        if (!jpegDecodes(bytes))
            return {};
        // Qt's JPEG reader decodes into the image it is given when size and format fit.
        image = allocateImage(reader.size(), reader.imageFormat());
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
            m_full = decodeJpeg(bytes);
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
        if (!jpegNeedsFullSize(size, target)) {
            QImage reduced = decodeJpeg(bytes, target);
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

namespace {

Picture fromDecoded(codec::Decoded decoded, PictureType type)
{
    if (decoded.error == codec::DecodeError::TooLarge)
        raise(ErrorNumber::OutOfMemory);
    if (!decoded)
        raise(ErrorNumber::InvalidPicture);
    return Picture(PictureData::fromImage(std::move(decoded.image), type));
}

// A BMP is decoded straight from the mapped file, whose pages are let go as the rows are
// read: the decoded picture is the one copy held. Nothing when the file cannot be mapped.
std::optional<Picture> loadMappedBitmap(QFile& file)
{
    const auto length = std::size_t(file.size());
    if (length == 0)
        return std::nullopt;
    void* base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file.handle(), 0);
    if (base == MAP_FAILED)
        return std::nullopt;
    struct Unmap {
        void* base;
        std::size_t length;
        ~Unmap() { munmap(base, length); }
    } unmap { base, length };
    madvise(base, length, MADV_SEQUENTIAL);
    const auto* start = static_cast<const std::uint8_t*>(base);
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    std::size_t released = 0;
    const auto done = [&](const std::uint8_t* upTo) {
        const std::size_t end = std::size_t(upTo - start) / page * page;
        if (end > released) {
            madvise(const_cast<std::uint8_t*>(start) + released, end - released, MADV_DONTNEED);
            released = end;
        }
    };
    return fromDecoded(codec::decodeBmp(start, length, done), PictureType::Bitmap);
}

} // namespace

} // namespace detail

Picture LoadPicture() { return Picture(); }

Picture definitionPicture(const std::string& name)
{
    // Built-in pictures never change: each is decoded once and shared by every window that shows it.
    static std::map<std::string, Picture> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end())
        it = loaded.emplace(name, LoadPicture(":/korvanel/" + name)).first;
    return it->second;
}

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
    if (file.peek(2) == "BM") {
        if (auto bitmap = detail::loadMappedBitmap(file))
            return *bitmap;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        raise(ErrorNumber::PathFileAccess);

    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const auto n = std::size_t(bytes.size());
    auto data = std::make_shared<PictureData>();

    using detail::fromDecoded;
    if (n >= 2 && p[0] == 'B' && p[1] == 'M')
        return fromDecoded(codec::decodeBmp(p, n, {}), PictureType::Bitmap);
    if (codec::looksLikeIcon(p, n))
        return fromDecoded(codec::decodeIcon(p, n), PictureType::Icon);
    if (codec::looksLikeGif(p, n))
        return fromDecoded(codec::decodeGif(p, n), PictureType::Bitmap);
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
    PictureData::Source source;
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        source = PictureData::Source::Jpeg;
    else if (n >= 6 && (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")))
        source = PictureData::Source::Gif;
    else
        raise(ErrorNumber::InvalidPicture);

    QSize size;
    if (source == PictureData::Source::Jpeg)
        size = detail::jpegSize(bytes);
    if (!size.isValid()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        size = reader.size();
        if (!reader.canRead())
            size = QSize();
    }
    if (source == PictureData::Source::Gif && n >= 10) {
        // Qt decodes a GIF onto its logical screen, which may be far larger than its frame.
        const QSize screen(p[6] | (p[7] << 8), p[8] | (p[9] << 8));
        size = size.expandedTo(screen);
    }
    if (!size.isValid() || size.isEmpty())
        raise(ErrorNumber::InvalidPicture);
    if (detail::tooLarge(size))
        raise(ErrorNumber::OutOfMemory);
    // JPEGs are decoded when first shown, at the scale shown: refuse now one of which nothing
    // would decode.
    if (source == PictureData::Source::Jpeg && !detail::jpegDecodes(bytes))
        raise(ErrorNumber::InvalidPicture);
    if (source == PictureData::Source::Gif) {
        // GIFs are decoded at once (the first frame): broken image data is refused before
        // anything changes.
        QImage image = detail::readWithQt(bytes);
        if (image.isNull())
            raise(ErrorNumber::InvalidPicture);
        return Picture(PictureData::fromImage(std::move(image)));
    }
    data->source = source;
    data->size = size;
    data->bytes = std::move(bytes);
    return Picture(data);
}

} // namespace kv
