// SPDX-License-Identifier: MIT
#include "codec/gif.h"

#include <gif_lib.h>

#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace kv::codec {

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

int readInput(GifFileType* gif, GifByteType* out, int count)
{
    auto* in = static_cast<Input*>(gif->UserData);
    const std::size_t n = std::min(std::size_t(std::max(count, 0)), in->size - in->at);
    std::memcpy(out, in->data + in->at, n);
    in->at += n;
    return int(n);
}

struct CloseGif {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

// What a graphic control extension says of the image block after it.
struct Control {
    int transparent = -1;
    int delay = 0;
    int disposal = 0;
};

enum class Block { Drawn, Broken };

// A zeroed canvas: transparent until it is drawn on.
QImage blankCanvas(QSize size) { return allocateImage(size, QImage::Format_ARGB32_Premultiplied); }

// The colours of a block: its own table or the global one. Indices past the table are black;
// with no table at all, black and white come first, as the format suggests.
std::array<QRgb, 256> coloursOf(const ColorMapObject* map)
{
    std::array<QRgb, 256> lut;
    lut.fill(0xFF000000);
    if (!map) {
        lut[1] = 0xFFFFFFFF;
        return lut;
    }
    const int count = std::clamp(map->ColorCount, 0, 256);
    for (int i = 0; i < count; ++i)
        lut[std::size_t(i)] = qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
    return lut;
}

// Passes the rows of an image in the order the data holds them, the interlaced order when asked.
template <typename Row>
bool forEachRow(int height, bool interlaced, Row row)
{
    static constexpr int starts[] = { 0, 4, 2, 1 };
    static constexpr int steps[] = { 8, 8, 4, 2 };
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
        for (int y = interlaced ? starts[pass] : 0; y < height; y += interlaced ? steps[pass] : 1)
            if (!row(y))
                return false;
    return true;
}

// Reads an extension; a graphic control extension sets what applies to the next image.
bool readExtension(GifFileType* gif, Control& control)
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        control.disposal = (block[1] >> 2) & 0x07;
        control.delay = block[2] | (block[3] << 8);
        control.transparent = (block[1] & 0x01) ? block[4] : -1;
    }
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

// Skips what is left of an image's data, to the empty block that ends it.
bool skipImageData(GifFileType* gif)
{
    GifByteType* block = nullptr;
    do {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
    } while (block);
    return true;
}

} // namespace

bool looksLikeGif(const std::uint8_t* data, std::size_t size)
{
    return size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

Decoded decodeGif(const std::uint8_t* data, std::size_t size)
{
    if (!looksLikeGif(data, size))
        return { {}, DecodeError::NotAPicture };
    Input input { data, size };
    int error = 0;
    const std::unique_ptr<GifFileType, CloseGif> gif(DGifOpen(&input, readInput, &error));
    if (!gif)
        return { {}, DecodeError::NotAPicture };

    QSize screen(gif->SWidth, gif->SHeight);
    QImage canvas;
    // Made when the size is known: at the first image (a 0 screen side takes that image's) or at
    // the end.
    auto makeCanvas = [&]() {
        if (qint64(screen.width()) * screen.height() * 4 > maxDecodedBytes)
            return DecodeError::TooLarge;
        if (screen.isEmpty())
            return DecodeError::NotAPicture;
        canvas = blankCanvas(screen);
        return canvas.isNull() ? DecodeError::TooLarge : DecodeError::None;
    };

    Control control;
    bool anyRow = false;    // some image row decoded
    bool broken = false;    // image data broke
    bool covered = false;   // an opaque block covers the whole screen, no hole made since
    bool ended = false;     // the trailer, or the frame's last block, was reached
    std::vector<GifPixelType> line;
    while (!ended) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR)
            break;
        if (type == TERMINATE_RECORD_TYPE) {
            ended = true;
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            if (!readExtension(gif.get(), control))
                break;
            continue;
        }
        // An image block.
        if (DGifGetImageHeader(gif.get()) == GIF_ERROR)
            break;
        const GifImageDesc& desc = gif->Image;
        const int left = desc.Left, top = desc.Top, width = desc.Width, height = desc.Height;
        if (canvas.isNull()) {
            if (screen.width() == 0)
                screen.setWidth(left + width);
            if (screen.height() == 0)
                screen.setHeight(top + height);
            if (const DecodeError made = makeCanvas(); made != DecodeError::None)
                return { {}, made };
        }
        const Control used = std::exchange(control, Control {});
        const bool last = used.delay > 0;
        if (width == 0 || height == 0) {
            if (!skipImageData(gif.get()))
                break;
            ended = last;
            continue;
        }

        const QRect onScreen = QRect(left, top, width, height) & canvas.rect();
        const bool restore = !last && used.disposal == 3 && !onScreen.isEmpty();
        const QImage before = restore ? canvas.copy(onScreen) : QImage();
        const auto lut = coloursOf(desc.ColorMap ? desc.ColorMap : gif->SColorMap);
        const int transparent = used.transparent;
        line.resize(std::size_t(width));
        const int visibleWidth = std::max(0, std::min(width, canvas.width() - left));
        const int canvasHeight = canvas.height();
        // Rows below the screen of the frame's last block need not be decoded at all.
        const int rows = last && !desc.Interlace ? std::clamp(canvasHeight - top, 0, height) : height;
        const bool whole = forEachRow(rows, desc.Interlace, [&](int y) {
            if (DGifGetLine(gif.get(), line.data(), width) == GIF_ERROR)
                return false;
            anyRow = true;
            if (top + y >= canvasHeight || visibleWidth == 0)
                return true;
            auto* out = reinterpret_cast<QRgb*>(canvas.scanLine(top + y)) + left;
            const GifPixelType* in = line.data();
            if (transparent < 0) {
                for (int x = 0; x < visibleWidth; ++x)
                    out[x] = lut[in[x]];
            } else {
                for (int x = 0; x < visibleWidth; ++x)
                    if (in[x] != transparent)
                        out[x] = lut[in[x]];
            }
            return true;
        });
        if (!whole) {
            broken = true;
            break;
        }
        if (transparent < 0 && onScreen == canvas.rect())
            covered = true;
        if (last) {
            ended = true;
            break;
        }
        if ((used.disposal == 2 && !onScreen.isEmpty()) || restore) {
            QPainter painter(&canvas);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            if (restore)
                painter.drawImage(onScreen.topLeft(), before);
            else
                painter.fillRect(onScreen, Qt::transparent);
            covered = false;
        }
    }
    // A file that breaks before its first image block is no picture; one that ends properly
    // without image data is a blank screen.
    if (canvas.isNull()) {
        if (!ended)
            return { {}, DecodeError::NotAPicture };
        if (const DecodeError made = makeCanvas(); made != DecodeError::None)
            return { {}, made };
    }
    if (broken && !anyRow)
        return { {}, DecodeError::NotAPicture };
    if (!covered) {
        covered = true;
        for (int y = 0; y < canvas.height() && covered; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
            covered = std::all_of(row, row + canvas.width(), [](QRgb p) { return qAlpha(p) != 0; });
        }
    }
    if (covered)
        canvas.reinterpretAsFormat(QImage::Format_RGB32);
    return { std::move(canvas), DecodeError::None };
}

} // namespace kv::codec
