// SPDX-License-Identifier: MIT
// Pixel buffers for decoded pictures.
#include "codec/codec.h"

#include <sys/mman.h>

#include <cstdint>

namespace kv::codec {
namespace {

// Big buffers get a mapping of their own with huge pages: most of the time of a first write
// into a fresh buffer otherwise goes to faulting its pages in 4 KiB at a time.
constexpr qsizetype hugeBufferBytes = qsizetype(8) << 20;
constexpr std::size_t hugePageBytes = std::size_t(2) << 20;

struct Mapping {
    void* base;
    std::size_t length;
};

void unmapPixels(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->base, mapping->length);
    delete mapping;
}

} // namespace

QImage allocateImage(const QSize& size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qsizetype bytesPerLine = ((qsizetype(size.width()) * depth + 31) / 32) * 4;
    const qsizetype bytes = bytesPerLine * size.height();
    if (bytes < hugeBufferBytes || format == QImage::Format_Indexed8 || format == QImage::Format_Mono
        || format == QImage::Format_MonoLSB) {
        QImage image(size, format);
        if (!image.isNull())
            image.fill(0);
        return image;
    }
    // A fresh anonymous mapping is zeroed by the kernel.
    const std::size_t used = (std::size_t(bytes) + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    const std::size_t length = used + hugePageBytes;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        QImage image(size, format);
        if (!image.isNull())
            image.fill(0);
        return image;
    }
    const auto start = (reinterpret_cast<std::uintptr_t>(base) + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    auto* bits = reinterpret_cast<uchar*>(start);
    madvise(bits, used, MADV_HUGEPAGE);
    auto* mapping = new Mapping { base, length };
    QImage image(bits, size.width(), size.height(), bytesPerLine, format, unmapPixels, mapping);
    if (image.isNull())
        unmapPixels(mapping);
    return image;
}

} // namespace kv::codec
