// SPDX-License-Identifier: MIT
// Shared between the DIB, BMP and icon readers; not part of the library's interface.
#pragma once
#include "codec/codec.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kv::codec::detail {

inline std::uint16_t readU16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

inline std::uint32_t readU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

struct DibOptions {
    // Where the bits start, counted from the start of the info header, if the container says.
    std::optional<std::size_t> bitsOffset;
    // An icon's image: the header's height covers the colour image and the 1-bit AND mask
    // below it, and a 32-bit image may carry its own alpha.
    bool iconMask = false;
    BytesDone done;
};

Decoded decodeDib(const std::uint8_t* data, std::size_t size, const DibOptions& options);
std::optional<QSize> probeDib(const std::uint8_t* data, std::size_t size, bool iconMask);
// Bit depth the header declares (for picking among an icon's images); 0 when unreadable.
int dibBitCount(const std::uint8_t* data, std::size_t size);

} // namespace kv::codec::detail
