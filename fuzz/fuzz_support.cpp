// SPDX-License-Identifier: MIT
#include "fuzz_support.h"
#include "picture_p.h"

#include <kv/program.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kv::fuzz {

namespace {
// Pictures whose pixels would take more than this are only drawn small: decoding them whole
// is allowed by the loader's limit but would only slow the search down.
constexpr qint64 maxExercisedPixels = qint64(4096) * 4096;
} // namespace

void startToolkit()
{
    if (QCoreApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt's own warnings about broken pictures are expected by the thousand.
    setenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false;qt.*=false;kv.*=false", 1);
    static int argc = 1;
    static char name[] = "korvanel-fuzz";
    static char* argv[] = { name, nullptr };
    // Our own application object, never destroyed: the fuzzer ends the process with exit(),
    // and Qt does not survive being torn down among the static objects.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    initToolkit(argc, argv);
    // Fonts are found once, on first use; done here so it is not taken for a leak of one input.
    QImage warm(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&warm);
    painter.drawText(0, 8, QStringLiteral("a"));
}

InputFile::InputFile()
{
    m_fd = memfd_create("korvanel-fuzz", 0);
    if (m_fd >= 0) {
        m_name = "/proc/self/fd/" + std::to_string(m_fd);
        return;
    }
    char pattern[] = "/dev/shm/korvanel-fuzz-XXXXXX";
    m_fd = mkstemp(pattern);
    if (m_fd < 0) {
        std::perror("korvanel-fuzz: no file for the input");
        std::abort();
    }
    m_name = pattern;
    unlink(pattern);
    m_name = "/proc/self/fd/" + std::to_string(m_fd);
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        close(m_fd);
}

const std::string& InputFile::write(const std::uint8_t* data, std::size_t size)
{
    if (ftruncate(m_fd, 0) != 0 || lseek(m_fd, 0, SEEK_SET) != 0)
        std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size - done);
        if (n <= 0)
            std::abort();
        done += std::size_t(n);
    }
    return m_name;
}

void exercise(const Picture& picture)
{
    if (picture.isEmpty())
        return;
    const auto& data = detail::dataOf(picture);
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0)
        std::abort(); // the loader promises a real size
    // The fitted display: the whole picture scaled into a small box.
    {
        QImage target(97, 61, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::black);
        QPainter painter(&target);
        data->draw(painter, QRectF(0, 0, 97, 61), QRectF(0, 0, w, h));
    }
    if (qint64(w) * h > maxExercisedPixels)
        return;
    // The scrolled display at actual size: one part of the picture, unscaled.
    {
        QImage target(64, 48, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::black);
        QPainter painter(&target);
        data->draw(painter, QRectF(0, 0, std::min(w, 64), std::min(h, 48)),
            QRectF(w / 3, h / 3, std::min(w, 64), std::min(h, 48)));
    }
    const QImage& full = data->fullImage();
    if (!full.isNull() && full.size() != QSize(w, h))
        std::abort(); // what is drawn must be what the size promised
}

} // namespace kv::fuzz
