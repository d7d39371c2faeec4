// SPDX-License-Identifier: MIT
// BMP files: the 14-byte file header in front of a DIB. OS/2 bitmap arrays ("BA") are read
// as their first bitmap.
#include "codec/dib_p.h"

namespace kv::codec {
namespace {

using detail::readU32;

constexpr std::size_t fileHeaderSize = 14;

struct Located {
    const std::uint8_t* dib = nullptr;
    std::size_t size = 0;
    std::optional<std::size_t> bitsOffset;
};

std::optional<Located> locate(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < fileHeaderSize + 12)
        return std::nullopt;
    std::size_t start = 0;
    if (data[0] == 'B' && data[1] == 'A') {
        // The array's first record holds a whole file header; its bits offset still counts
        // from the start of the file.
        start = fileHeaderSize;
        if (size < start + fileHeaderSize + 12 || data[start] != 'B' || data[start + 1] != 'M')
            return std::nullopt;
    } else if (data[0] != 'B' || data[1] != 'M') {
        return std::nullopt;
    }
    Located where;
    where.dib = data + start + fileHeaderSize;
    where.size = size - start - fileHeaderSize;
    // bfSize is often wrong and is not needed: the bytes present are what counts.
    const std::uint32_t offBits = readU32(data + start + 10);
    if (offBits >= start + fileHeaderSize)
        where.bitsOffset = offBits - start - fileHeaderSize;
    return where;
}

} // namespace

Decoded decodeBmp(const std::uint8_t* data, std::size_t size, const BytesDone& done)
{
    const std::optional<Located> where = locate(data, size);
    if (!where) {
        Decoded result;
        result.error = DecodeError::NotAPicture;
        return result;
    }
    // decodeDib falls back to the bits right after the colour table when the offset points
    // into the headers or past the end.
    return detail::decodeDib(where->dib, where->size, detail::DibOptions{where->bitsOffset, false, done});
}

std::optional<QSize> probeBmp(const std::uint8_t* data, std::size_t size)
{
    const std::optional<Located> where = locate(data, size);
    if (!where)
        return std::nullopt;
    return probeDib(where->dib, where->size);
}

} // namespace kv::codec
