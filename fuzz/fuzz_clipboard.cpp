// SPDX-License-Identifier: MIT
// The clipboard's picture path: another program's offer, in one of the types we read, taken by
// GetData as the Paste command takes it. The first byte picks the type (and the format asked
// for); the rest is what the other program put there.
#include "codec/codec.h"
#include "fuzz_support.h"

#include <kv/clipboard.h>
#include <kv/error.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <optional>

namespace {

const char* const offeredTypes[] = {
    "image/bmp",
    "application/x-openoffice-bitmap;windows_formatname=\"Bitmap\"",
    "image/x-wmf",
    "application/x-openoffice-wmf;windows_formatname=\"Image WMF\"",
    "image/png",
    "image/x-MS-bmp",
    "image/jpeg",
    "image/gif",
};
constexpr std::size_t typeCount = sizeof offeredTypes / sizeof offeredTypes[0];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kv::fuzz::startToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t selector = data[0];
    // As for files: bitmaps declaring over 64 megabytes (yet within the limit) are decoded whole
    // however few bytes follow, and would take all the time; their sizes are tested elsewhere.
    {
        using namespace kv::codec;
        const std::optional<QSize> declared = size > 3 && data[1] == 'B' && data[2] == 'M'
            ? probeBmp(data + 1, size - 1)
            : probeDib(data + 1, size - 1);
        if (declared && qint64(declared->width()) * declared->height() > qint64(4096) * 4096
            && qint64(declared->width()) * declared->height() <= maxDecodedBytes / 4)
            return 0;
    }
    const QByteArray payload(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    auto* offer = new QMimeData;
    offer->setData(QString::fromLatin1(offeredTypes[selector % typeCount]), payload);
    // Now and then a bitmap and a metafile side by side, as office programs offer them.
    if (selector & 0x80)
        offer->setData(QString::fromLatin1(offeredTypes[(selector / 8 + 3) % typeCount]), payload);
    QApplication::clipboard()->setMimeData(offer, QClipboard::Clipboard);

    std::optional<int> format;
    if (selector & 0x40)
        format = (selector & 0x20) ? kv::vbCFMetafile : kv::vbCFBitmap;
    kv::Clipboard.GetFormat(kv::vbCFBitmap);
    kv::Clipboard.GetFormat(kv::vbCFMetafile);
    try {
        kv::fuzz::exercise(kv::Clipboard.GetData(format));
    } catch (const kv::Error& error) {
        // Refused as no picture, or as one too large to hold: anything else is a fault.
        if (error.number() != kv::ErrorNumber::InvalidPicture && error.number() != kv::ErrorNumber::OutOfMemory)
            __builtin_trap();
    }
    return 0;
}
