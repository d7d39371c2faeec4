// SPDX-License-Identifier: MIT
// The program's Clipboard object over the clipboard service: which picture a paste takes, and
// what the user is told when it fails.
#include "kv/clipboard.h"
#include "kv/error.h"
#include "kv/services.h"
#include "picture_p.h"
#include <new>

namespace kv {

ClipboardObject Clipboard;

std::int16_t ClipboardObject::GetFormat(int format) const
{
    ClipboardAccess& clipboard = *services().clipboard;
    if (format == vbCFBitmap)
        return clipboard.offersBitmap() ? -1 : 0;
    if (format == vbCFMetafile)
        return clipboard.offersMetafile() ? -1 : 0;
    return 0;
}

namespace {

Picture takePicture(ClipboardAccess& clipboard, std::optional<int> format)
{
    if (!clipboard.holdsData())
        raise(ErrorNumber::InvalidPicture);
    if (!format) {
        // The bitmap first. Qt may count a metafile's image/* type as an image too: when no
        // bitmap decodes, the metafile is taken.
        if (!clipboard.offersBitmap())
            return clipboard.metafile();
        try {
            return clipboard.bitmap();
        } catch (const Error&) {
            if (!clipboard.offersMetafile())
                throw;
        }
        return clipboard.metafile();
    }
    const int wanted = *format;
    if (wanted == vbCFBitmap)
        return clipboard.bitmap();
    if (wanted == vbCFMetafile)
        return clipboard.metafile();
    raise(ErrorNumber::InvalidCall);
}

} // namespace

Picture ClipboardObject::GetData(std::optional<int> format) const
{
    const char* const failed = "The picture on the clipboard could not be shown";
    try {
        return takePicture(*services().clipboard, format);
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

void ClipboardObject::Clear() { services().clipboard->clear(); }

void ClipboardObject::SetData(const Picture& picture, std::optional<int> format)
{
    const char* const failed = "The picture could not be copied to the clipboard";
    if (picture.isEmpty())
        throw Error(ErrorNumber::InvalidCall).explain(failed, "there is no picture to copy");
    if (format && *format != vbCFBitmap)
        throw Error(ErrorNumber::InvalidCall).explain(failed, "it can be put there only as a bitmap");
    // A metafile goes on as the bitmap of its drawing.
    Picture bitmap = picture;
    if (picture.type() != PictureType::Bitmap)
        bitmap = Picture(detail::PictureData::fromImage(picture.data()->fullImage()));
    services().clipboard->put(bitmap);
}

} // namespace kv
