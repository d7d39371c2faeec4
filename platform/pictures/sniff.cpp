// SPDX-License-Identifier: MIT
#include "sniff.h"
#include "codec/codec.h"
#include "codec/gif.h"

namespace kv::detail {

// Tells a file's kind by its content, the first match winning; the BMP test needs just two bytes,
// so LoadPicture can spot a bitmap from a two-byte peek.
Content sniff(const std::uint8_t* p, std::size_t n)
{
    if (n >= 2 && p[0] == 'B' && p[1] == 'M')
        return Content::Bitmap;
    if (codec::looksLikeIcon(p, n))
        return Content::Icon;
    if (codec::looksLikeGif(p, n))
        return Content::Gif;
    if (codec::looksLikeWmf(p, n))
        return Content::Metafile;
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return Content::Jpeg;
    return Content::Unknown;
}

} // namespace kv::detail
