// SPDX-License-Identifier: MIT
#include "pictures.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <kv/error.h>
#include <kv/picture.h>
#include <vector>

namespace kvbench {

// Makes the bench's test pictures and tells where they are. makePictures starts from the paths and
// sizes that picturesIn gives, then draws with photoLike and writes the JPEGs, the BMP and,
// through ImageMagick, the GIF. A child process calls picturesIn alone to find the same files, so
// both must agree on the folder, the file names and the quick flag. A missing GIF or metafile
// leaves an empty path and a note for the report, while a JPEG or BMP that can't be written ends
// the program.
QSize photoSizeFor(bool quick) { return quick ? QSize(600, 400) : QSize(6000, 4000); }
QSize hugeSizeFor(bool quick) { return quick ? QSize(1200, 840) : QSize(12000, 8400); }
QSize gifSizeFor(bool quick) { return quick ? QSize(200, 200) : QSize(2000, 2000); }

// The seed alone drives every random choice, so the same size and seed repeat the same picture
// from run to run.
QImage photoLike(QSize size, quint32 seed)
{
    QRandomGenerator random(seed);
    // Smooth colour fields: a coarse random grid blown up.
    QImage coarse(12, 8, QImage::Format_RGB32);
    for (int y = 0; y < coarse.height(); ++y)
        for (int x = 0; x < coarse.width(); ++x)
            coarse.setPixel(x, y, qRgb(random.bounded(40, 230), random.bounded(40, 230), random.bounded(40, 230)));
    QImage image = coarse.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // Edges and detail at several scales.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shape sizes follow the shorter side: at 4000 the radius runs up to 666 and the pen is 10
    // wide. The floor of 2 for r also keeps the bounds passed to random.bounded above zero for
    // small pictures.
    const int shorter = std::min(size.width(), size.height());
    for (int i = 0; i < 400; ++i) {
        const int r = std::max(2, int(random.bounded(shorter / 6 + 1)));
        const QColor colour(random.bounded(256), random.bounded(256), random.bounded(256), random.bounded(40, 200));
        const QPointF centre(random.bounded(size.width()), random.bounded(size.height()));
        // Every third shape is a line and the others are ellipses, giving both thin edges and
        // filled areas.
        if (i % 3 == 0) {
            painter.setPen(QPen(colour, std::max(1.0, shorter / 400.0)));
            painter.drawLine(centre, centre + QPointF(random.bounded(2 * r) - r, random.bounded(2 * r) - r));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(centre, r, r * (0.3 + random.bounded(1.0)));
        }
    }
    painter.end();

    // Grain, as a sensor leaves it.
    quint32 state = seed | 1;
    // A xorshift generator gives the grain without a call per pixel. Its state must not be zero,
    // where it would stay for good; the low bit set in the seed sees to that.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // The remainder 0 to 8 becomes -4 to 4. One value goes to all three channels, so the
            // grain changes brightness more than hue, and the clamp stops a channel of 254 from
            // wrapping at +4.
            const int grain = int(state % 9) - 4;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    return image;
}

QString findConvert()
{
    // The real program, not a wrapper in front of it.
    if (QFileInfo(QStringLiteral("/usr/bin/convert")).isExecutable())
        return QStringLiteral("/usr/bin/convert");
    return QStandardPaths::findExecutable(QStringLiteral("convert"));
}

bool writeTinyMetafile(const QString& path)
{
    // Placeable header (1x1 at 96 units per inch, checksum over its first ten words), the
    // standard header, and a window, a 1x1 rectangle and EOF: ImageMagick refuses a metafile
    // that draws nothing.
    const quint16 head[10] = { 0xCDD7, 0x9AC6, 0, 0, 0, 1, 1, 96, 0, 0 };
    quint16 checksum = 0;
    // Only the two leading words, the two ones and 96 count, and the ones cancel: 0xCDD7 ^ 0x9AC6
    // ^ 96 is 0x5771.
    for (quint16 w : head)
        checksum ^= w;
    // Each record starts with its own length in words: 5 + 5 + 7 + 3 makes 20.
    const std::vector<quint16> records { 5, 0, 0x020B, 0, 0, 5, 0, 0x020C, 1, 1, 7, 0, 0x041B, 1, 1, 0, 0, 3, 0, 0 };
    // The size covers the standard header's 9 words and the records, here 29, but not the
    // placeable header. The 7 pushed below is the longest record's length, so a longer record must
    // change it too.
    const quint16 size = quint16(9 + records.size());
    std::vector<quint16> words(std::begin(head), std::end(head));
    words.push_back(checksum);
    for (quint16 w : { quint16(1), quint16(9), quint16(0x0300), size, quint16(0), quint16(0), quint16(7), quint16(0),
             quint16(0) })
        words.push_back(w);
    words.insert(words.end(), records.begin(), records.end());
    QByteArray bytes;
    // Metafile words are stored low byte first, whatever the machine's own order.
    for (quint16 w : words)
        bytes.append(char(w & 0xFF)).append(char(w >> 8));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

namespace {

bool writeJpeg(const QImage& image, const QString& path, bool progressive)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    return writer.write(image);
}

// Returns a path only after the loader has read that file as a metafile. Otherwise it returns an
// empty path and puts the reason in note, which must not be null.
QString largestMetafile(QString* note)
{
    const QString root = QStringLiteral(KORVANEL_CORPUS_DIR "/wmf");
    if (!QFileInfo(root).isDir()) {
        *note = QStringLiteral("no corpus folder %1").arg(root);
        return {};
    }
    QString best;
    // Starts below zero so that even an empty file can be chosen. Of two equally large files the
    // first one met stays.
    qint64 bestSize = -1;
    QDirIterator it(root, { QStringLiteral("*.wmf"), QStringLiteral("*.WMF") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.size() > bestSize) {
            bestSize = info.size();
            best = info.filePath();
        }
    }
    if (best.isEmpty()) {
        *note = QStringLiteral("no metafile in the corpus");
        return {};
    }
    try {
        const kv::Picture picture = kv::LoadPicture(best.toStdString());
        if (picture.type() != kv::PictureType::Metafile) {
            *note = QStringLiteral("the loader does not read metafiles");
            return {};
        }
    } catch (const kv::Error& e) {
        *note = QStringLiteral("the loader refuses %1 (error %2)").arg(best).arg(int(e.number()));
        return {};
    }
    return best;
}

} // namespace

PictureSet picturesIn(const QString& dir, bool quick)
{
    const QDir d(dir);
    PictureSet set;
    set.dir = dir;
    // The sizes come from the flag, not from the files, so a caller must pass the same quick value
    // that the pictures were made with.
    set.photoSize = photoSizeFor(quick);
    set.hugeSize = hugeSizeFor(quick);
    set.gifSize = gifSizeFor(quick);
    set.baseline = d.filePath(QStringLiteral("baseline.jpg"));
    set.progressive = d.filePath(QStringLiteral("progressive.jpg"));
    set.huge = d.filePath(QStringLiteral("huge.jpg"));
    set.bmp = d.filePath(QStringLiteral("photo.bmp"));
    // The other paths are filled in whether or not the files exist; this one stays empty, which
    // the callers take as no GIF.
    if (QFileInfo::exists(d.filePath(QStringLiteral("photo.gif"))))
        set.gif = d.filePath(QStringLiteral("photo.gif"));
    set.metafile = largestMetafile(&set.metafileNote);
    return set;
}

PictureSet makePictures(const QString& dir, bool quick)
{
    PictureSet set = picturesIn(dir, quick);
    // Baseline, progressive and BMP share this one image, so their times differ by format and not
    // by content.
    const QImage photo = photoLike(set.photoSize, 24);
    if (!writeJpeg(photo, set.baseline, false) || !writeJpeg(photo, set.progressive, true)
        || !photo.convertToFormat(QImage::Format_RGB888).save(set.bmp, "BMP"))
        qFatal("cannot write the test pictures in %s", qPrintable(dir));
    if (!writeJpeg(photoLike(set.hugeSize, 100), set.huge, false))
        qFatal("cannot write the large test picture in %s", qPrintable(dir));

    // Qt writes no GIF: ImageMagick does, from a PNG.
    const QString convert = findConvert();
    const QString png = QDir(dir).filePath(QStringLiteral("gif-source.png"));
    const QString gif = QDir(dir).filePath(QStringLiteral("photo.gif"));
    if (convert.isEmpty()) {
        set.gifNote = QStringLiteral("no ImageMagick convert to write a GIF");
    } else if (photoLike(set.gifSize, 7).save(png, "PNG")
        && QProcess::execute(convert, { png, gif }) == 0 && QFileInfo::exists(gif)) {
        set.gif = gif;
        QFile::remove(png);
    } else {
        set.gifNote = QStringLiteral("convert could not write a GIF");
    }
    return set;
}

} // namespace kvbench
