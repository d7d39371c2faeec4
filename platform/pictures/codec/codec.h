// SPDX-License-Identifier: MIT
// Our own decoders for the formats whose Qt readers fall short: device-independent bitmaps
// (BMP files, clipboard and metafile DIBs), icons and cursors, and Windows metafiles; GIF and
// JPEG in gif.h and jpeg.h.
// Every count, size and offset is checked against the bytes present before use.
#pragma once
#include <QImage>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

class QPainter;
class QRectF;

namespace kv::codec {

// Decoded pictures larger than this many bytes of pixels are refused as too large.
inline constexpr std::int64_t maxDecodedBytes = std::int64_t(2047) * 1024 * 1024;

enum class DecodeError { None, NotAPicture, TooLarge };

// Zeroed pixels for a decoded picture (black, or transparent where there is alpha), big ones
// in huge pages; a null image when they cannot be had.
QImage allocateImage(const QSize& size, QImage::Format format);

// Told, as decoding goes on, that the bytes before the pointer will not be read again: a caller
// that maps the file can let those pages go, so that the file and the picture are not both held.
using BytesDone = std::function<void(const std::uint8_t* upTo)>;

struct Decoded {
    QImage image;                       // Format_ARGB32 or Format_RGB32 (or indexed where cheaper)
    DecodeError error = DecodeError::None;
    explicit operator bool() const { return error == DecodeError::None && !image.isNull(); }
};

// A packed DIB: info header of any size (12 core, 16..64 OS/2 2.x, 40, 52, 56, 108, 124),
// colour table, then the bits. bitsOffset, when known (a BMP file's bfOffBits less 14), says
// where the bits start; otherwise, or when it points into the headers or into a colour table
// that is whole, they follow the table. An offset past the end is refused. Bits cut short
// decode as far as they go: the rest, like pixels an RLE delta skips, stay transparent (the
// image is then Format_ARGB32). Index past the palette: black. Pictures whose pixels would need
// more than maxDecodedBytes give TooLarge, unallocated; a picture far larger than its bytes can
// give (see withinBound in dib.cpp) is refused before anything is allocated.
Decoded decodeDib(const std::uint8_t* data, std::size_t size, std::optional<std::size_t> bitsOffset = std::nullopt);
// The size a DIB header declares, without decoding (also for one too large to decode).
std::optional<QSize> probeDib(const std::uint8_t* data, std::size_t size);

// A BMP file ("BM" and the file header; an OS/2 bitmap array "BA" gives its first bitmap).
Decoded decodeBmp(const std::uint8_t* data, std::size_t size, const BytesDone& done = {});
std::optional<QSize> probeBmp(const std::uint8_t* data, std::size_t size);

// An ICO or CUR file: of several images, the one nearest 32 by 32 with the most colours (the
// next best when that one is broken); transparent parts have alpha 0. PNG entries included.
Decoded decodeIcon(const std::uint8_t* data, std::size_t size);
// The size of the image decodeIcon would pick, from its own header.
std::optional<QSize> probeIcon(const std::uint8_t* data, std::size_t size);
bool looksLikeIcon(const std::uint8_t* data, std::size_t size);

// A Windows metafile (placeable or not).
bool looksLikeWmf(const std::uint8_t* data, std::size_t size);
// The picture's own size in pixels at 96 per inch; nothing when the bytes are no metafile.
std::optional<QSize> probeWmf(const std::uint8_t* data, std::size_t size);
// Plays the metafile into target (in the painter's coordinates), scaled to fill it.
void playWmf(const std::uint8_t* data, std::size_t size, QPainter& painter, const QRectF& target);

} // namespace kv::codec
