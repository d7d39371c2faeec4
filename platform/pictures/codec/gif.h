// SPDX-License-Identifier: MIT
// GIF files: giflib reads the blocks and the LZW data, the frame is put together here.
#pragma once
#include "codec/codec.h"

#include <cstddef>
#include <cstdint>

namespace kv::codec {

bool looksLikeGif(const std::uint8_t* data, std::size_t size);

// The first frame a GIF displays: its logical screen, transparent at first, with every image
// block up to and including the first whose graphic control gives a delay, each drawn with its
// own transparent colour and disposed of as it asks before the next one. Blocks may lie partly
// or wholly off the screen (clipped). A file with no image data, or only empty images, gives a
// blank frame of the screen's size; a screen of 0 by 0 takes the first image's extent.
// Image data broken part way keeps the rows decoded before it; a picture none of whose image
// rows decode is NotAPicture. The image is Format_RGB32 when nothing in it is transparent,
// else Format_ARGB32_Premultiplied (alpha only 0 or 255). A screen larger than maxDecodedBytes
// gives TooLarge before anything is allocated.
Decoded decodeGif(const std::uint8_t* data, std::size_t size);

} // namespace kv::codec
