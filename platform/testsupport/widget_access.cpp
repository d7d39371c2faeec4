// SPDX-License-Identifier: MIT
#include "widget_access.h"
#include "form_p.h"
#include "menu_p.h"
#include "picture_p.h"
#include "widgets_p.h"
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <algorithm>

namespace kv::test {

QWidget* widgetOf(const Control& control) { return control.impl().widget; }
QMainWindow* windowOf(const Form& form) { return form.formImpl().window; }
QAction* actionOf(const Menu& menu) { return menu.impl().action; }

QImage grab(const Form& form)
{
    QWidget* surface = form.formImpl().surface;
    return surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

Picture pictureOf(const QImage& image) { return Picture(detail::PictureData::fromImage(image)); }

QImage imageOf(const Picture& picture)
{
    return picture.isEmpty() ? QImage() : picture.data()->fullImage().convertToFormat(QImage::Format_RGB32);
}

QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 128));
    return image;
}

QByteArray placeableWmf(QSize pixels, const std::vector<std::vector<quint16>>& records)
{
    QByteArray out;
    auto u16 = [&](quint32 v) {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    };
    auto u32 = [&](quint32 v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    u32(0x9AC6CDD7); // placeable key
    u16(0);          // handle
    u16(0);
    u16(0);
    u16(quint32(pixels.width() * 15));
    u16(quint32(pixels.height() * 15));
    u16(1440); // units per inch
    u32(0);    // reserved
    quint16 sum = 0;
    for (int i = 0; i < 20; i += 2)
        sum ^= quint16(quint8(out[i]) | (quint8(out[i + 1]) << 8));
    u16(sum);
    std::vector<std::vector<quint16>> all = records;
    all.push_back({ 0x0000 }); // end of file
    quint32 words = 9, largest = 0;
    for (const auto& record : all) {
        words += 2 + quint32(record.size());
        largest = std::max(largest, 2 + quint32(record.size()));
    }
    u16(1);
    u16(9);
    u16(0x0300);
    u32(words);
    u16(0);
    u32(largest);
    u16(0);
    for (const auto& record : all) {
        u32(2 + quint32(record.size()));
        for (quint16 word : record)
            u16(word);
    }
    return out;
}

QImage grab(const Control& control) { return control.impl().widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

} // namespace kv::test
