// SPDX-License-Identifier: MIT
// Icons and cursors: a directory of images, each a DIB with an AND mask or a PNG stream.
#include "codec/dib_p.h"

#include <QByteArray>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <vector>

namespace kv::codec {
namespace {

using detail::readU16;
using detail::readU32;

constexpr std::size_t dirHeaderSize = 6;
constexpr std::size_t entrySize = 16;
constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct Entry {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    std::size_t offset = 0;
    std::size_t bytes = 0;
    bool png = false;
    std::size_t index = 0;
};

bool isPng(const std::uint8_t* p, std::size_t n)
{
    return n >= sizeof pngSignature && std::equal(pngSignature, pngSignature + sizeof pngSignature, p);
}

// The directory's entries that point at bytes inside the file; nothing when the directory
// itself is broken or none of its entries is usable.
std::vector<Entry> readDirectory(const std::uint8_t* data, std::size_t size)
{
    std::vector<Entry> entries;
    if (!data || size < dirHeaderSize)
        return entries;
    const std::uint16_t reserved = readU16(data);
    const std::uint16_t type = readU16(data + 2);
    const std::size_t count = readU16(data + 4);
    if (reserved != 0 || (type != 1 && type != 2) || count == 0)
        return entries;
    const std::size_t dirEnd = dirHeaderSize + count * entrySize;
    if (dirEnd > size)
        return entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = data + dirHeaderSize + i * entrySize;
        Entry entry;
        entry.index = i;
        entry.width = e[0] ? e[0] : 256;
        entry.height = e[1] ? e[1] : 256;
        entry.bytes = readU32(e + 8);
        entry.offset = readU32(e + 12);
        if (entry.offset < dirEnd || entry.offset >= size || entry.bytes == 0 || entry.bytes > size - entry.offset)
            continue;
        const std::uint8_t* image = data + entry.offset;
        entry.png = isPng(image, size - entry.offset);
        if (entry.png) {
            entry.bitCount = 32;
        } else {
            // A cursor's entry holds the hot spot where an icon's holds planes and depth, and
            // icons often leave the depth 0: the DIB header says it for sure.
            entry.bitCount = detail::dibBitCount(image, size - entry.offset);
            if (entry.bitCount == 0)
                continue;
        }
        entries.push_back(entry);
    }
    // Nearest to 32 by 32 first, then the most colours, then the larger.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        auto key = [](const Entry& e) {
            return std::make_tuple(std::abs(e.width - 32) + std::abs(e.height - 32), -e.bitCount, -e.width * e.height);
        };
        return key(a) < key(b);
    });
    return entries;
}

// A PNG's own size, from its IHDR chunk.
std::optional<QSize> pngSize(const std::uint8_t* p, std::size_t n)
{
    if (n < 24 || !isPng(p, n) || std::equal(p + 12, p + 16, "IHDR") == false)
        return std::nullopt;
    const auto be32 = [](const std::uint8_t* q) {
        return (std::uint32_t(q[0]) << 24) | (std::uint32_t(q[1]) << 16) | (std::uint32_t(q[2]) << 8) | q[3];
    };
    const std::uint32_t w = be32(p + 16);
    const std::uint32_t h = be32(p + 20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return std::nullopt;
    return QSize(int(w), int(h));
}

Decoded decodePng(const std::uint8_t* p, std::size_t n)
{
    Decoded result;
    const std::optional<QSize> declared = pngSize(p, n);
    if (!declared) {
        result.error = DecodeError::NotAPicture;
        return result;
    }
    if (std::int64_t(declared->width()) * declared->height() > maxDecodedBytes / 4) {
        result.error = DecodeError::TooLarge;
        return result;
    }
    const QImage image = QImage::fromData(QByteArray::fromRawData(reinterpret_cast<const char*>(p), qsizetype(n)), "PNG");
    if (image.isNull()) {
        result.error = DecodeError::NotAPicture;
        return result;
    }
    result.image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return result;
}

Decoded decodeEntry(const std::uint8_t* data, std::size_t size, const Entry& entry)
{
    // Directories often understate an image's length: a PNG stream gets all that follows (Qt
    // refuses a cut one), and a DIB is read as far as its own header says, within the file.
    if (entry.png)
        return decodePng(data + entry.offset, size - entry.offset);
    return detail::decodeDib(data + entry.offset, size - entry.offset, detail::DibOptions{std::nullopt, true});
}

} // namespace

bool looksLikeIcon(const std::uint8_t* data, std::size_t size)
{
    if (!data || size < dirHeaderSize + entrySize)
        return false;
    const std::uint16_t type = readU16(data + 2);
    const std::size_t count = readU16(data + 4);
    if (readU16(data) != 0 || (type != 1 && type != 2) || count == 0 || dirHeaderSize + count * entrySize > size)
        return false;
    // The first entry must point at a PNG or a DIB header inside the file.
    const std::size_t offset = readU32(data + dirHeaderSize + 12);
    if (offset < dirHeaderSize + count * entrySize || offset >= size || size - offset < 8)
        return false;
    if (isPng(data + offset, size - offset))
        return true;
    const std::uint32_t headerSize = readU32(data + offset);
    return headerSize == 12 || (headerSize >= 16 && headerSize <= 124);
}

Decoded decodeIcon(const std::uint8_t* data, std::size_t size)
{
    Decoded result;
    result.error = DecodeError::NotAPicture;
    const std::vector<Entry> entries = readDirectory(data, size);
    for (const Entry& entry : entries) {
        Decoded decoded = decodeEntry(data, size, entry);
        if (decoded)
            return decoded;
        // Keep the best entry's reason, try the next.
        if (&entry == &entries.front())
            result.error = decoded.error;
    }
    return result;
}

std::optional<QSize> probeIcon(const std::uint8_t* data, std::size_t size)
{
    const std::vector<Entry> entries = readDirectory(data, size);
    for (const Entry& entry : entries) {
        const std::uint8_t* image = data + entry.offset;
        const std::optional<QSize> found = entry.png ? pngSize(image, size - entry.offset)
                                                     : detail::probeDib(image, size - entry.offset, true);
        if (found)
            return found;
    }
    return std::nullopt;
}

} // namespace kv::codec
