// SPDX-License-Identifier: MIT
// JPEG pictures through libjpeg(-turbo), decoded at the DCT scale that a use needs.
#include "codec/jpeg.h"
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace kv::codec {

namespace {

// libjpeg reports a fatal error by longjmp back to the step that called it. Each step below
// keeps only plain C objects alive, so that the jump skips no destructor.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void jpegSilent(j_common_ptr) { }
void jpegMessage(j_common_ptr, int) { }

// Reads the header and chooses the output: the smallest of libjpeg's M/8 scales whose size is at
// least `atLeast` (the full size when that is empty).
bool jpegStart(jpeg_decompress_struct& info, JpegError& error, const QByteArray& bytes, QSize atLeast)
{
    if (setjmp(error.jump))
        return false;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (info.jpeg_color_space == JCS_GRAYSCALE)
        info.out_color_space = JCS_GRAYSCALE;
    else if (info.num_components == 3)
        info.out_color_space = JCS_EXT_BGRX; // libjpeg-turbo fills X with 0xFF: QImage's RGB32
    else
        return false; // CMYK and the like: Qt's reader knows their conventions
    info.scale_denom = 8;
    info.scale_num = 8;
    if (atLeast.isValid()) {
        for (unsigned m = 1; m < 8; ++m) {
            info.scale_num = m;
            jpeg_calc_output_dimensions(&info);
            if (info.output_width >= JDIMENSION(atLeast.width()) && info.output_height >= JDIMENSION(atLeast.height()))
                break;
            info.scale_num = 8;
        }
    }
    jpeg_calc_output_dimensions(&info);
    return true;
}

// Decodes the scan into bits. A scan damaged part way keeps the rows read before the damage
// (the rest stays black), as a truncated file does; false only when no pixels can be had.
bool jpegPixels(jpeg_decompress_struct& info, JpegError& error, uchar* bits, qsizetype bytesPerLine)
{
    volatile bool started = false;
    if (setjmp(error.jump))
        return started;
    if (!jpeg_start_decompress(&info))
        return false;
    started = true;
    constexpr int batch = 16;
    JSAMPROW rows[batch];
    while (info.output_scanline < info.output_height) {
        const JDIMENSION first = info.output_scanline;
        const int count = int(std::min<JDIMENSION>(batch, info.output_height - first));
        for (int i = 0; i < count; ++i)
            rows[i] = bits + qsizetype(first + JDIMENSION(i)) * bytesPerLine;
        if (jpeg_read_scanlines(&info, rows, JDIMENSION(count)) == 0)
            return true;
    }
    jpeg_finish_decompress(&info);
    return true;
}

struct JpegDecoder {
    jpeg_decompress_struct info {};
    JpegError error {};
    JpegDecoder()
    {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = jpegFail;
        error.manager.output_message = jpegSilent;
        error.manager.emit_message = jpegMessage;
        jpeg_create_decompress(&info);
    }
    ~JpegDecoder() { jpeg_destroy_decompress(&info); }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;
};

// Reads the first row at the smallest scale. Several scans would all be read before it, so
// they are read one at a time (buffered mode) and only as far as the first row needs.
bool jpegFirstRow(jpeg_decompress_struct& info, JpegError& error, const QByteArray& bytes)
{
    if (setjmp(error.jump))
        return false;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    info.scale_num = 1;
    info.scale_denom = 8;
    info.buffered_image = jpeg_has_multiple_scans(&info);
    info.do_block_smoothing = FALSE; // it would read a row ahead
    if (!jpeg_start_decompress(&info))
        return false;
    if (info.buffered_image && !jpeg_start_output(&info, info.input_scan_number))
        return false;
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
        info.output_width * JDIMENSION(info.output_components), 1);
    return jpeg_read_scanlines(&info, row, 1) == 1;
}

} // namespace

// The picture's size from its header, or an invalid size.
QSize jpegSize(const QByteArray& bytes)
{
    JpegDecoder decoder;
    if (!jpegStart(decoder.info, decoder.error, bytes, {}))
        return {};
    return QSize(int(decoder.info.image_width), int(decoder.info.image_height));
}

// False when not even the first row decodes: a header that parses says nothing of the scan.
bool jpegDecodes(const QByteArray& bytes)
{
    JpegDecoder decoder;
    return jpegFirstRow(decoder.info, decoder.error, bytes);
}

// Decodes at the smallest scale that is at least `atLeast` (whole when empty); a null image
// when libjpeg cannot give RGB or grey pixels.
QImage decodeJpeg(const QByteArray& bytes, QSize atLeast)
{
    JpegDecoder decoder;
    if (!jpegStart(decoder.info, decoder.error, bytes, atLeast))
        return {};
    const QSize out(int(decoder.info.output_width), int(decoder.info.output_height));
    if (qint64(out.width()) * out.height() * 4 > maxDecodedBytes)
        return {};
    QImage image = allocateImage(
        out, decoder.info.out_color_space == JCS_GRAYSCALE ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull() || !jpegPixels(decoder.info, decoder.error, image.bits(), image.bytesPerLine()))
        return {};
    return image;
}

// True when a decode at least `target` large needs the full size anyway.
bool jpegNeedsFullSize(const QSize& size, const QSize& target)
{
    const auto scaled = [](int length, int m) { return (qint64(length) * m + 7) / 8; };
    for (int m = 1; m < 8; ++m)
        if (scaled(size.width(), m) >= target.width() && scaled(size.height(), m) >= target.height())
            return false;
    return true;
}

} // namespace kv::codec
