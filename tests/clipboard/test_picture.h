// SPDX-License-Identifier: MIT
// A picture that the test and the viewer both make: smooth shades with fine noise, which
// compresses about as badly as a photograph does.
#pragma once
#include <QImage>
#include <cstdint>

inline QImage photoLike(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            std::uint32_t h = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 2246822519u;
            h ^= h >> 15;
            h *= 2246822519u;
            h ^= h >> 13;
            line[x] = qRgb((x * 255 / width + int(h & 15)) & 255, (y * 255 / height + int((h >> 4) & 15)) & 255,
                ((x + y) / 8 + int((h >> 8) & 15)) & 255);
        }
    }
    return image;
}
