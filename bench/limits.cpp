// SPDX-License-Identifier: MIT
#include "limits.h"
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

namespace kvbench {

int dctScaleFor(QSize picture, QSize target)
{
    for (int m = 1; m < 8; ++m)
        if ((qint64(picture.width()) * m + 7) / 8 >= target.width() && (qint64(picture.height()) * m + 7) / 8 >= target.height())
            return m;
    return 8;
}

namespace {

struct Failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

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

} // namespace kvbench
