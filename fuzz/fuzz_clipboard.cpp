// SPDX-License-Identifier: MIT
// The clipboard's picture path: another program's offer, in one of the types we read, taken by
// GetData as the Paste command takes it. The first byte picks the type (and the format asked
// for); the rest is what the other program put there.
#include "clipboard_types.h"
#include "codec/codec.h"
#include "fuzz_support.h"

#include <kv/clipboard.h>
#include <kv/error.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

// The first eight in the order that the seeds number them (fuzz_seeds.cpp), then every other
// type that the clipboard takes.
std::vector<QString> makeOfferedTypes()
{
    using namespace kv::clipboard_types;
    const std::string officeMetafile = std::string(officeMetafilePrefix) + ";windows_formatname=\"Image WMF\"";
    std::vector<std::string_view> types = { bmp, officeBitmap, "image/x-wmf", officeMetafile, png, "image/x-MS-bmp",
        "image/jpeg", "image/gif" };
    for (const auto& list : { std::vector<std::string_view>(bitmaps.begin(), bitmaps.end()),
             std::vector<std::string_view>(metafiles.begin(), metafiles.end()) })
        for (const std::string_view type : list)
            if (std::find(types.begin(), types.end(), type) == types.end())
                types.push_back(type);
    std::vector<QString> out;
    for (const std::string_view type : types)
        out.push_back(QString::fromLatin1(type.data(), qsizetype(type.size())));
    return out;
}

const std::vector<QString>& offeredTypes()
{
    static const std::vector<QString> types = makeOfferedTypes();
    return types;
}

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
    const std::vector<QString>& types = offeredTypes();
    auto* offer = new QMimeData;
    offer->setData(types[selector % types.size()], payload);
    // Now and then a bitmap and a metafile side by side, as office programs offer them.
    if (selector & 0x80)
        offer->setData(types[(selector / 8 + 3) % types.size()], payload);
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
