// SPDX-License-Identifier: MIT
// StretchBlt, the system routine that copies between picture boxes' images; drawn by the toolkit.
#pragma once
#include <cstdint>

namespace kv {

// A device context: the drawing surface of a picture box's persistent image.
using HDC = std::intptr_t;

inline constexpr std::int32_t SRCCOPY = 0xCC0020;

// Scaled copy from one device context to another, clipped to the destination. Nonzero on success.
std::int32_t StretchBlt(HDC hdcDest, std::int32_t xDest, std::int32_t yDest, std::int32_t wDest, std::int32_t hDest,
    HDC hdcSrc, std::int32_t xSrc, std::int32_t ySrc, std::int32_t wSrc, std::int32_t hSrc, std::int32_t rop);

} // namespace kv
