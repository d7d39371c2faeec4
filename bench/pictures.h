// SPDX-License-Identifier: MIT
// The pictures that the harness measures with, made afresh in a folder of its own.
#pragma once
#include <QImage>
#include <QSize>
#include <QString>

namespace kvbench {

struct PictureSet {
    QString dir;
    QString baseline;    // photo-like JPEG, quality 90
    QString progressive; // the same picture, progressive
    QString huge;        // a far larger JPEG
    QString bmp;         // 24-bit BMP of the photo size
    QString gif;         // empty when no tool could write one
    QString metafile;    // the largest corpus metafile, empty when none loads
    QString gifNote, metafileNote;
    QSize photoSize, hugeSize, gifSize;
};

// The sizes in use: the real ones, or small ones for the quick check of the harness.
QSize photoSizeFor(bool quick);
QSize hugeSizeFor(bool quick);
QSize gifSizeFor(bool quick);

// A picture with smooth colour fields, edges and a little grain, so that it compresses as a photograph.
QImage photoLike(QSize size, quint32 seed);

// Makes the pictures in dir (which must exist).
PictureSet makePictures(const QString& dir, bool quick);
// The names of the pictures that makePictures left in dir.
PictureSet picturesIn(const QString& dir, bool quick);

// ImageMagick's convert, or empty.
QString findConvert();
// A metafile that draws one pixel: for timing a metafile reader's own start-up.
bool writeTinyMetafile(const QString& path);

} // namespace kvbench
