// SPDX-License-Identifier: MIT
// The clipboard over Qt's, shared with other programs on X11 and Wayland.
#include "kv/clipboard.h"
#include "kv/error.h"
#include "picture_p.h"
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <algorithm>
#include <new>
#ifdef KV_HAVE_CODEC
#include "codec/codec.h"
#endif

namespace kv {

// Moves pictures between the program and the system clipboard through Qt. GetFormat looks only at
// the offered types, while GetData goes through takePicture, which picks decodeBitmap or
// decodeMetafile, and adds an explanation to an error they raise. SetData hands Qt a PictureMime
// that keeps the picture and encodes it on request. When that object is still the current
// clipboard content, decodeBitmap returns its picture without any decoding.
ClipboardObject Clipboard;

namespace {

const QString officeBitmap = QStringLiteral("application/x-openoffice-bitmap;windows_formatname=\"Bitmap\"");
const QString officeMetafile = QStringLiteral("application/x-openoffice-wmf;windows_formatname=\"Image WMF\"");
const QStringList metafileTypes = { officeMetafile, QStringLiteral("image/x-wmf"), QStringLiteral("image/wmf"),
    QStringLiteral("application/x-wmf") };
// Listed by preference: decodeBitmap returns the first of these that decodes, in whatever order
// the other program offers them. officeBitmap has to be defined above, as the list copies it
// during static initialisation.
const QStringList bitmapTypes = { QStringLiteral("image/png"), QStringLiteral("image/bmp"), QStringLiteral("image/x-bmp"),
    QStringLiteral("image/jpeg"), QStringLiteral("application/x-qt-image"), officeBitmap, QStringLiteral("image/gif"),
    QStringLiteral("image/x-MS-bmp"), QStringLiteral("image/tiff"), QStringLiteral("image/webp"),
    QStringLiteral("image/x-portable-pixmap") };

// Our own offer: PNG first (programs that take the first type get a small one), then BMP and
// Qt's own type; each encoded only when asked for.
class PictureMime : public QMimeData {
public:
    explicit PictureMime(Picture offered)
        : picture(std::move(offered))
    {
    }
    // Kept here because encoding happens when somebody asks for the data, which may be long after
    // SetData has returned.
    Picture picture;

    QStringList formats() const override { return { "image/png", "image/bmp", "application/x-qt-image" }; }
    bool hasFormat(const QString& type) const override { return formats().contains(type); }

protected:
    // Only PNG is singled out for the encoder, so a type outside formats() would get BMP bytes.
    // The first request may have to decode the picture; later ones reuse the image that
    // PictureData keeps.
    QVariant retrieveData(const QString& type, QMetaType) const override
    {
        const QImage& image = picture.data()->fullImage();
        if (type == "application/x-qt-image")
            return image;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, type == "image/png" ? "png" : "bmp");
        if (type == "image/png")
            writer.setCompression(1);
        writer.write(image);
        return bytes;
    }
};

const QMimeData* current() { return QApplication::clipboard()->mimeData(QClipboard::Clipboard); }

// Gives the name as spelled in types, not as offered, so it serves as a yes or no and the decoders
// look up the offered spelling themselves. No data counts as nothing offered.
QString firstOffered(const QMimeData* data, const QStringList& types)
{
    if (!data)
        return {};
    const QStringList offered = data->formats();
    for (const QString& type : types)
        if (offered.contains(type, Qt::CaseInsensitive))
            return type;
    return {};
}

// Decodes with Qt's readers, refusing a picture too large to hold before it is decoded.
QImage readBounded(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return {};
    // Counts four bytes a pixel in 64 bits: 30000 by 20000 gives 2,400,000,000, over the limit of
    // 2,146,435,072 and also more than a 32-bit int holds.
    if (qint64(size.width()) * size.height() * 4 > qint64(2047) * 1024 * 1024)
        raise(ErrorNumber::OutOfMemory);
    // A picture damaged part way keeps what could be read, as an opened file does.
    return detail::readWithQt(bytes);
}

// data must not be null; takePicture checks that first. A type that fails to decode gives way to
// the next one, but a picture that is too large ends the search at once.
Picture decodeBitmap(const QMimeData* data)
{
    if (auto* own = dynamic_cast<const PictureMime*>(data))
        return own->picture;
    const QStringList offered = data->formats();
    for (const QString& type : bitmapTypes) {
        // Asked for as the other program spells it.
        const auto spelled = std::find_if(offered.begin(), offered.end(),
            [&](const QString& name) { return name.compare(type, Qt::CaseInsensitive) == 0; });
        if (spelled == offered.end())
            continue;
        QImage image;
        if (type == "application/x-qt-image") {
            image = qvariant_cast<QImage>(data->imageData());
        } else {
            const QByteArray bytes = data->data(*spelled);
            bool refused = false; // a BMP file that our decoder refuses, as the loader does
#ifdef KV_HAVE_CODEC
            const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
            const auto n = std::size_t(bytes.size());
            codec::Decoded decoded;
            // The bytes decide before the name: data starting with BM is read as a BMP file even
            // when offered as image/png. Only the office bitmap and the bmp names are tried as a
            // bitmap without that file header, and other data leaves decoded empty for Qt to read
            // below.
            if (n >= 2 && p[0] == 'B' && p[1] == 'M')
                decoded = codec::decodeBmp(p, n);
            else if (type == officeBitmap || type.contains("bmp", Qt::CaseInsensitive))
                decoded = codec::decodeDib(p, n);
            if (decoded.error == codec::DecodeError::TooLarge)
                raise(ErrorNumber::OutOfMemory);
            if (decoded)
                image = std::move(decoded.image);
            else
                refused = n >= 2 && p[0] == 'B' && p[1] == 'M';
#endif
            // A bare bitmap that decodeDib fails on still gets a try with Qt; only refused BM data
            // does not.
            if (image.isNull() && !refused)
                image = readBounded(bytes);
        }
        if (!image.isNull())
            return Picture(detail::PictureData::fromImage(std::move(image)));
    }
    // A type that Qt turns into an image on its own.
    if (data->hasImage()) {
        QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull())
            return Picture(detail::PictureData::fromImage(std::move(image)));
    }
    raise(ErrorNumber::InvalidPicture);
}

Picture decodeMetafile(const QMimeData* data)
{
#ifdef KV_HAVE_WMF
    const QStringList offered = data->formats();
    for (const QString& type : metafileTypes) {
        const auto spelled = std::find_if(offered.begin(), offered.end(),
            [&](const QString& name) { return name.compare(type, Qt::CaseInsensitive) == 0; });
        if (spelled == offered.end())
            continue;
        QByteArray bytes = data->data(*spelled);
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        const auto n = std::size_t(bytes.size());
        // probeWmf is asked only about data that looksLikeWmf accepts. No size or an empty one
        // moves on to the next type in the list.
        const auto size = codec::looksLikeWmf(p, n) ? codec::probeWmf(p, n) : std::nullopt;
        if (!size || size->isEmpty())
            continue;
        auto picture = std::make_shared<detail::PictureData>();
        picture->type = PictureType::Metafile;
        picture->source = detail::PictureData::Source::Metafile;
        picture->size = *size;
        picture->hasAlpha = true;
        picture->bytes = std::move(bytes);
        return Picture(picture);
    }
#else
    (void)data;
#endif
    raise(ErrorNumber::InvalidPicture);
}

} // namespace

// -1 means yes and 0 no, also for a format number it does not know, where GetData would raise an
// error. A yes rests on what is offered and does not promise that the data decodes.
std::int16_t ClipboardObject::GetFormat(int format) const
{
    const QMimeData* data = current();
    if (format == vbCFBitmap)
        return (data && (data->hasImage() || !firstOffered(data, bitmapTypes).isEmpty())) ? -1 : 0;
    if (format == vbCFMetafile)
        return firstOffered(data, metafileTypes).isEmpty() ? 0 : -1;
    return 0;
}

namespace {

Picture takePicture(const ClipboardObject& clipboard, std::optional<int> format)
{
    const QMimeData* data = current();
    if (!data)
        raise(ErrorNumber::InvalidPicture);
    if (!format) {
        // The bitmap first. Qt may count a metafile's image/* type as an image too: when no
        // bitmap decodes, the metafile is taken.
        if (!clipboard.GetFormat(vbCFBitmap))
            return decodeMetafile(data);
        try {
            return decodeBitmap(data);
        } catch (const Error&) {
            // Every Error lands here, too large as well as damaged. With no metafile to fall back
            // on, the bare throw passes the bitmap's own error on unchanged.
            if (!clipboard.GetFormat(vbCFMetafile))
                throw;
        }
        return decodeMetafile(data);
    }
    const int wanted = *format;
    if (wanted == vbCFBitmap)
        return decodeBitmap(data);
    if (wanted == vbCFMetafile)
        return decodeMetafile(data);
    raise(ErrorNumber::InvalidCall);
}

} // namespace

Picture ClipboardObject::GetData(std::optional<int> format) const
{
    const char* const failed = "The picture on the clipboard could not be shown";
    try {
        return takePicture(*this, format);
    } catch (Error& error) {
        if (error.number() == ErrorNumber::InvalidPicture)
            error.explain(failed, "it is damaged or of an unknown kind");
        else if (error.number() == ErrorNumber::OutOfMemory)
            error.explain(failed, "it is too large to hold in memory");
        else
            error.explain(failed);
        throw;
    } catch (const std::bad_alloc&) {
        throw Error(ErrorNumber::OutOfMemory).explain(failed, "it is too large to hold in memory");
    }
}

void ClipboardObject::Clear() { QApplication::clipboard()->clear(QClipboard::Clipboard); }

void ClipboardObject::SetData(const Picture& picture, std::optional<int> format)
{
    const char* const failed = "The picture could not be copied to the clipboard";
    if (picture.isEmpty())
        throw Error(ErrorNumber::InvalidCall).explain(failed, "there is no picture to copy");
    if (format && *format != vbCFBitmap)
        throw Error(ErrorNumber::InvalidCall).explain(failed, "it can be put there only as a bitmap");
    // A metafile goes on as the bitmap of its drawing.
    Picture bitmap = picture;
    // Icons take this path too. The new picture is marked as decoded, so PictureMime later encodes
    // from the image stored here.
    if (picture.type() != PictureType::Bitmap)
        bitmap = Picture(detail::PictureData::fromImage(picture.data()->fullImage()));
    // Qt's clipboard takes ownership of the object and deletes it, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(new PictureMime(bitmap), QClipboard::Clipboard);
}

} // namespace kv
