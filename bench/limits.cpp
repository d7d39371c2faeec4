// SPDX-License-Identifier: MIT
#include "limits.h"
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <jpeglib.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kvbench {

// Gives the bench its lower bounds: a bare libjpeg-turbo decode and a bare BMP row conversion,
// both into a 4-byte-per-pixel buffer that the caller keeps between calls. The scale picked here
// is the one decodeInto passes to run, where a libjpeg error jumps back out so that decodeInto
// destroys the decompressor on either path. The buffer only grows, so the returned size, not the
// buffer's, tells how much of it holds pixels.
int dctScaleFor(QSize picture, QSize target)
{
    // Rounds up as libjpeg does: 1200x840 for a target of 380x260 gives 150x105 at 1, 300x210 at 2
    // and 450x315 at 3, so 3 is returned.
    for (int m = 1; m < 8; ++m)
        if ((qint64(picture.width()) * m + 7) / 8 >= target.width() && (qint64(picture.height()) * m + 7) / 8 >= target.height())
            return m;
    return 8;
}

namespace {

struct Failure {
    // Must stay the first member: fail casts libjpeg's pointer to it back to the whole Failure.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, hence the jump to run's setjmp.
[[noreturn]] void fail(j_common_ptr info) { std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1); }
void quiet(j_common_ptr) { }

// Plain C objects only between setjmp and libjpeg's calls.
bool run(jpeg_decompress_struct& info, Failure& failure, const QByteArray& bytes, int scaleNum,
    std::vector<std::uint8_t>& out, QSize& size)
{
    if (setjmp(failure.jump))
        return false;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // The colour space and scale go between reading the header, which sets defaults, and starting,
    // which fixes the output size used below.
    info.out_color_space = JCS_EXT_BGRX;
    info.scale_num = unsigned(scaleNum);
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    const std::size_t stride = std::size_t(info.output_width) * 4;
    const std::size_t need = stride * info.output_height;
    if (out.size() < need) {
        // Pages are touched here, outside any measured decode after the first.
        out.resize(need);
        std::memset(out.data(), 0, need);
    }
    JSAMPROW rows[16];
    // libjpeg may deliver fewer rows than asked, so each round starts again from output_scanline.
    while (info.output_scanline < info.output_height) {
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = out.data() + (first + i) * stride;
        jpeg_read_scanlines(&info, rows, count);
    }
    jpeg_finish_decompress(&info);
    size = QSize(int(info.output_width), int(info.output_height));
    return true;
}

} // namespace

QSize decodeInto(const QByteArray& bytes, int scaleNum, std::vector<std::uint8_t>& out)
{
    jpeg_decompress_struct info {};
    Failure failure {};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = fail;
    failure.manager.output_message = quiet;
    jpeg_create_decompress(&info);
    QSize size;
    const bool ok = run(info, failure, bytes, scaleNum, out, size);
    jpeg_destroy_decompress(&info);
    return ok ? size : QSize();
}

QSize convertBmpInto(const QString& path, std::vector<std::uint8_t>& out)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
    if (fd < 0)
        return {};
    const off_t length = lseek(fd, 0, SEEK_END);
    // The fields read below lie within the first 54 bytes. The mapping outlives the closed
    // descriptor.
    void* mapped = length > 54 ? mmap(nullptr, std::size_t(length), PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (mapped == MAP_FAILED)
        return {};
    const auto* file = static_cast<const std::uint8_t*>(mapped);
    auto u32 = [file](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, file + at, 4);
        return v;
    };
    const std::size_t offBits = u32(10);
    const auto width = std::size_t(std::int32_t(u32(18)));
    const auto height = std::size_t(std::int32_t(u32(22)));
    // Rows are padded to 4 bytes: 5 pixels take 15 bytes, so the stride is 16.
    const std::size_t stride = (width * 3 + 3) / 4 * 4;
    QSize size;
    if (file[0] == 'B' && file[1] == 'M' && (u32(28) & 0xFFFF) == 24 && offBits + stride * height <= std::size_t(length)) {
        if (out.size() < width * height * 4) {
            out.resize(width * height * 4);
            std::memset(out.data(), 0, out.size());
        }
        for (std::size_t r = 0; r < height; ++r) {
            const std::uint8_t* src = file + offBits + r * stride;
            auto* dst = reinterpret_cast<std::uint32_t*>(out.data() + (height - 1 - r) * width * 4);
            std::size_t x = 0;
            // Four pixels from three words (little-endian), then the rest one by one.
            for (; x + 4 <= width; x += 4, src += 12) {
                // In memory order a holds B0 G0 R0 B1, b holds G1 R1 B2 G2 and c holds R2 B3 G3
                // R3. A width of 6 takes one such group and two single pixels.
                std::uint32_t a, b, c;
                std::memcpy(&a, src, 4);
                std::memcpy(&b, src + 4, 4);
                std::memcpy(&c, src + 8, 4);
                dst[x] = 0xFF000000u | (a & 0xFFFFFFu);
                dst[x + 1] = 0xFF000000u | (a >> 24) | ((b & 0xFFFFu) << 8);
                dst[x + 2] = 0xFF000000u | (b >> 16) | ((c & 0xFFu) << 16);
                dst[x + 3] = 0xFF000000u | (c >> 8);
            }
            for (; x < width; ++x, src += 3)
                dst[x] = 0xFF000000u | src[0] | (std::uint32_t(src[1]) << 8) | (std::uint32_t(src[2]) << 16);
        }
        size = QSize(int(width), int(height));
    }
    munmap(mapped, std::size_t(length));
    return size;
}

} // namespace kvbench
