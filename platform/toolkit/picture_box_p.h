// SPDX-License-Identifier: MIT
#pragma once
#include "kv/picture_box.h"
#include "picture_p.h"
#include "widgets_p.h"
#include <QImage>
#include <optional>

namespace kv {

class BoxFrame : public QWidget {
public:
    using QWidget::QWidget;
    int border = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class BoxInner : public QWidget {
public:
    BoxInner(QWidget* parent, PictureBox::Impl* box)
        : QWidget(parent)
        , m_box(box)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PictureBox::Impl* m_box;
};

struct PictureBox::Impl {
    PictureBoxSettings settings;
    BoxFrame* frame = nullptr;
    BoxInner* inner = nullptr;
    QColor back;
    Picture picture;
    // The persistent image, made only once something draws into it.
    std::optional<QImage> canvas;
    HDC dc = 0;

    int borderPx() const { return settings.borderStyle == 1 ? 2 : 0; }
    QSize innerSize() const { return inner ? inner->size() : QSize(); }
    QImage& materialize();
    // Paints what the box shows: background, picture, or the persistent image.
    void paint(QPainter& painter, const QRect& area) const;
    // The persistent image as it stands, without making one.
    QImage composed() const;
};

namespace detail {
// The box whose persistent image a device context draws into, or null.
PictureBox::Impl* boxOfDc(HDC dc);
} // namespace detail

} // namespace kv
