// SPDX-License-Identifier: MIT
// Qt's PNG writer takes about a second for a 24-megapixel picture whatever the level asked for,
// and every level below the best stores the data uncompressed. A copy of a large photograph
// must be ready for a clipboard manager while the program exits, so the clipboard writes PNG
// itself: each band of rows is deflated on its own thread and the bands are joined into one
// zlib stream (each band ends on a byte boundary with a sync flush, the last one finishes).
#include "png_writer_p.h"
#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>
#include <zlib.h>

namespace kv::detail {

namespace {

struct Band {
    QByteArray chunk; // a whole IDAT chunk: length, type, data, CRC
    uLong adler = 1;  // of the band's filtered rows
    uLong length = 0; // filtered bytes in the band
    bool ok = false;
};

void appendBig32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray out;
    appendBig32(out, quint32(data.size()));
    out.append(type, 4);
    out.append(data);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data.constData()), std::size_t(data.size()));
    appendBig32(out, quint32(crc));
    return out;
}

// Rows first..last-1, each with the Up filter (the row above, across band edges too), deflated.
void deflateBand(const QImage& image, int first, int last, bool final, Band& band)
{
    const qsizetype rowBytes = qsizetype(image.width()) * (image.depth() / 8);
    std::vector<unsigned char> filtered(std::size_t((rowBytes + 1) * (last - first)));
    unsigned char* out = filtered.data();
    for (int y = first; y < last; ++y) {
        const uchar* row = image.constScanLine(y);
        *out++ = 2;
        if (y == 0) {
            std::copy(row, row + rowBytes, out);
        } else {
            const uchar* above = image.constScanLine(y - 1);
            for (qsizetype i = 0; i < rowBytes; ++i)
                out[i] = static_cast<unsigned char>(row[i] - above[i]);
        }
        out += rowBytes;
    }
    band.length = uLong(filtered.size());
    band.adler = adler32_z(1L, filtered.data(), filtered.size());

    z_stream z {};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    QByteArray data(qsizetype(deflateBound(&z, uLong(filtered.size())) + 16), Qt::Uninitialized);
    z.next_in = filtered.data();
    z.avail_in = uInt(filtered.size());
    z.next_out = reinterpret_cast<Bytef*>(data.data());
    z.avail_out = uInt(data.size());
    const int result = deflate(&z, final ? Z_FINISH : Z_SYNC_FLUSH);
    const bool ok = final ? result == Z_STREAM_END : (result == Z_OK && z.avail_in == 0);
    data.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    if (!ok)
        return;
    band.chunk = chunk("IDAT", data);
    band.ok = true;
}

} // namespace

QByteArray writePng(const QImage& source)
{
    if (source.isNull())
        return {};
    const bool alpha = source.hasAlphaChannel();
    const QImage image = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const qsizetype rowBytes = qsizetype(image.width()) * (alpha ? 4 : 3);
    // Bands of about 2 MiB: enough for deflate to find its matches, many enough to share out.
    const int bandRows = int(std::clamp<qsizetype>((qsizetype(2) << 20) / (rowBytes + 1), 1, image.height()));
    const int bands = (image.height() + bandRows - 1) / bandRows;
    std::vector<Band> done(static_cast<std::size_t>(bands));
    std::atomic<int> next { 0 };
    auto work = [&] {
        for (int b = next++; b < bands; b = next++)
            deflateBand(image, b * bandRows, std::min(image.height(), (b + 1) * bandRows), b == bands - 1,
                done[std::size_t(b)]);
    };
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, std::min(bands, 8));
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (auto& helper : helpers)
        helper.join();

    QByteArray header;
    appendBig32(header, quint32(image.width()));
    appendBig32(header, quint32(image.height()));
    header.append(char(8));             // bits per sample
    header.append(char(alpha ? 6 : 2)); // RGBA or RGB
    header.append(3, char(0));          // deflate, adaptive filters, no interlace

    qsizetype total = 64;
    uLong adler = 1;
    for (const Band& band : done) {
        if (!band.ok)
            return {};
        total += band.chunk.size();
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
    }
    QByteArray png;
    png.reserve(total);
    png.append("\x89PNG\r\n\x1a\n", 8);
    png.append(chunk("IHDR", header));
    png.append(chunk("IDAT", QByteArray("\x78\x01", 2))); // the zlib header: deflate, fastest
    for (const Band& band : done)
        png.append(band.chunk);
    QByteArray check;
    appendBig32(check, quint32(adler));
    png.append(chunk("IDAT", check));
    png.append(chunk("IEND", {}));
    return png;
}

} // namespace kv::detail
