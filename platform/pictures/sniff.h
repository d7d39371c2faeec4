// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::detail {

// What a picture file holds, told by its first bytes alone, never by its name.
enum class Content { Unknown, Bitmap, Icon, Gif, Metafile, Jpeg };
Content sniff(const std::uint8_t* data, std::size_t size);

} // namespace kv::detail
