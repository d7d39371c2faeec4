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
    // Only the central surface is rendered, so the title bar, frame and menu bar are not in the
    // image.
    QWidget* surface = form.formImpl().surface;
    return surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

Picture pictureOf(const QImage& image) { return Picture(detail::PictureData::fromImage(image)); }

QImage imageOf(const Picture& picture)
{
    // An empty picture gives a null QImage without its data being asked for. Other pictures come
    // back as RGB32, the format gradient() uses.
    return picture.isEmpty() ? QImage() : picture.data()->fullImage().convertToFormat(QImage::Format_RGB32);
}

QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Five pixels across get red values 0, 63, 127, 191 and 255. std::max keeps an image one pixel
    // wide or high from dividing by zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 128));
    return image;
}


QImage grab(const Control& control) { return control.impl().widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

} // namespace kv::test
