// SPDX-License-Identifier: MIT
// LoadPicture: reads the file, tells its kind by content, and either decodes it at once (our
// BMP, icon and GIF decoders, so that broken data is refused before anything changes) or keeps
// its bytes for picture.cpp to decode when first drawn (JPEG, at the scale drawn) or to play at
// each draw (a metafile).
#include "codec/codec.h"
#include "codec/gif.h"
#include "codec/jpeg.h"
#include "kv/error.h"
#include "picture_p.h"
#include "sniff.h"
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <map>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>

namespace kv {

namespace detail {

namespace {

constexpr qint64 maxFileBytes = qint64(1024) * 1024 * 1024;

const std::uint8_t* bytesOf(const QByteArray& bytes) { return reinterpret_cast<const std::uint8_t*>(bytes.constData()); }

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

// A JPEG is kept as its bytes, with the size its header gives (Qt's reader tells that of
// the scans libjpeg leaves to it).
Picture keptJpeg(QByteArray bytes)
{
    QSize size = codec::jpegSize(bytes);
    if (!size.isValid()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        size = reader.size();
        if (!reader.canRead())
            size = QSize();
    }
    if (!size.isValid() || size.isEmpty())
        raise(ErrorNumber::InvalidPicture);
    if (qint64(size.width()) * size.height() * 4 > codec::maxDecodedBytes)
        raise(ErrorNumber::OutOfMemory);
    // Decoded when first shown: refuse now one of which nothing would decode.
    if (!codec::jpegDecodes(bytes))
        raise(ErrorNumber::InvalidPicture);
    auto data = std::make_shared<PictureData>();
    data->source = PictureData::Source::Jpeg;
    data->size = size;
    data->bytes = std::move(bytes);
    return Picture(data);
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
    using namespace detail;
    const QString name = QString::fromStdString(fileName);
    const QFileInfo info(name);
    if (name.isEmpty() || !info.exists())
        raise(ErrorNumber::FileNotFound);
    if (info.isDir())
        raise(ErrorNumber::PathFileAccess);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        raise(ErrorNumber::PathFileAccess);
    if (file.size() > maxFileBytes)
        raise(ErrorNumber::OutOfMemory);
    const QByteArray head = file.peek(2);
    if (sniff(bytesOf(head), std::size_t(head.size())) == Content::Bitmap) {
        if (auto bitmap = loadMappedBitmap(file))
            return *bitmap;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        raise(ErrorNumber::PathFileAccess);

    const std::uint8_t* p = bytesOf(bytes);
    const auto n = std::size_t(bytes.size());
    switch (sniff(p, n)) {
    case Content::Bitmap: return fromDecoded(codec::decodeBmp(p, n, {}), PictureType::Bitmap);
    case Content::Icon: return fromDecoded(codec::decodeIcon(p, n), PictureType::Icon);
    case Content::Gif: return fromDecoded(codec::decodeGif(p, n), PictureType::Bitmap);
    case Content::Metafile:
        if (auto metafile = PictureData::fromMetafile(std::move(bytes)))
            return Picture(metafile);
        break;
    case Content::Jpeg: return keptJpeg(std::move(bytes));
    case Content::Unknown: break;
    }
    raise(ErrorNumber::InvalidPicture);
}

} // namespace kv
