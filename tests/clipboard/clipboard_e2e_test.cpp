// SPDX-License-Identifier: MIT
// The clipboard between two programs on a private X server: our Copy read by xclip, pictures
// given by xclip read by our Paste, and a copy that a clipboard manager keeps after we exit.
#include "test_picture.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <clipboard_samples.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace {

bool installed(const char* program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

// An X server of our own, on a display that no other server holds.
class PrivateDisplay {
public:
    bool start()
    {
        for (int number = 73; number < 140; ++number) {
            if (QFileInfo::exists(QString("/tmp/.X%1-lock").arg(number))
                || QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            // The server writes its number to -displayfd once it takes connections; a server
            // that loses the number to another one exits without writing.
            m_server = std::make_unique<QProcess>();
            m_server->setStandardErrorFile(QProcess::nullDevice());
            m_server->start("Xvfb",
                { QString(":%1").arg(number), "-nolisten", "tcp", "-displayfd", "1", "-screen", "0", "1024x768x24" });
            if (!m_server->waitForStarted(5000))
                return false;
            while (!m_server->canReadLine() && m_server->state() == QProcess::Running)
                m_server->waitForReadyRead(200);
            if (m_server->canReadLine() && m_server->readLine().trimmed() == QByteArray::number(number)) {
                m_name = QString(":%1").arg(number);
                return true;
            }
            stop();
        }
        return false;
    }
    void stop()
    {
        if (!m_server)
            return;
        m_server->terminate();
        if (!m_server->waitForFinished(5000)) {
            m_server->kill();
            m_server->waitForFinished(2000);
        }
        m_server.reset();
    }
    ~PrivateDisplay() { stop(); }
    const QString& name() const { return m_name; }

private:
    std::unique_ptr<QProcess> m_server;
    QString m_name;
};

class ClipboardBetweenProgramsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!installed("Xvfb") || !installed("xclip"))
            GTEST_SKIP() << "Xvfb or xclip is not installed";
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_display.start()) << "no X server could be started";
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display.name());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("WAYLAND_DISPLAY");
        return env;
    }
    void prepare(QProcess& process, const QString& program, const QStringList& arguments) const
    {
        process.setProcessEnvironment(environment());
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setProgram(program);
        process.setArguments(arguments);
    }
    QString path(const char* name) const { return m_dir.filePath(name); }

    // What another program reads from the clipboard for the target.
    QByteArray read(const QString& target, int timeout = 30000) const
    {
        QProcess xclip;
        prepare(xclip, "xclip", { "-selection", "clipboard", "-t", target, "-o" });
        xclip.start();
        if (!xclip.waitForFinished(timeout) || xclip.exitCode() != 0)
            return {};
        return xclip.readAllStandardOutput();
    }
    QStringList targets() const { return QString::fromLatin1(read("TARGETS", 5000)).split('\n', Qt::SkipEmptyParts); }
    // Waits until the clipboard offers the target.
    bool offers(const QString& target) const
    {
        for (int wait = 0; wait < 100; ++wait) {
            if (targets().contains(target))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    // Starts a program that prints "ready" once it is; false when it ends first.
    bool startReady(QProcess& process, const QString& program, const QStringList& arguments) const
    {
        prepare(process, program, arguments);
        process.start();
        if (!process.waitForStarted(10000))
            return false;
        while (!process.canReadLine() && process.state() == QProcess::Running)
            process.waitForReadyRead(200);
        return process.readLine().trimmed() == "ready";
    }
    static void end(QProcess& process)
    {
        process.kill();
        process.waitForFinished(5000);
    }

    QTemporaryDir m_dir;
    PrivateDisplay m_display;
};

} // namespace

TEST_F(ClipboardBetweenProgramsTest, EveryTypeOfOurCopyHoldsThatTypesBytes)
{
    QProcess viewer;
    ASSERT_TRUE(startReady(viewer, KORVANEL_CLIPBOARD_PEER, { "copy", path("copied.png") }))
        << viewer.readAllStandardError().toStdString();
    const QImage copied = QImage(path("copied.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(copied.size(), QSize(392, 281));

    // The selection protocol's own targets; every other one is a type whose bytes must be its
    // own, known by their first bytes.
    const QStringList protocol = { "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS" };
    const std::map<QString, std::vector<QByteArray>> magic = {
        { "image/png", { "\x89PNG\r\n\x1a\n" } },
        { "image/bmp", { "BM" } },
        { "image/jpeg", { "\xff\xd8\xff" } },
        { "image/jpg", { "\xff\xd8\xff" } },
        { "image/gif", { "GIF87a", "GIF89a" } },
        { "image/ico", { QByteArray("\0\0\1\0", 4) } },
        { "image/cur", { QByteArray("\0\0\2\0", 4) } },
        { "image/tiff", { QByteArray("II*\0", 4), QByteArray("MM\0*", 4) } },
        { "image/ppm", { "P6" } },
        { "image/pgm", { "P5" } },
        { "image/pbm", { "P4" } },
        { "image/xpm", { "/* XPM */" } },
        { "image/xbm", { "#define" } },
    };
    const QStringList offered = targets();
    const std::string all = offered.join(' ').toStdString();
    // PNG first, so that programs taking the first type get a small one.
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(offered[0], "image/png") << all;
    EXPECT_TRUE(offered.contains("SAVE_TARGETS")) << all;
    for (const QString& target : offered) {
        SCOPED_TRACE(target.toStdString());
        if (protocol.contains(target))
            continue;
        const auto known = magic.find(target);
        if (known == magic.end()) {
            ADD_FAILURE() << "offered a type whose bytes cannot be told: " << all;
            continue;
        }
        const QByteArray bytes = read(target);
        EXPECT_TRUE(std::any_of(known->second.begin(), known->second.end(),
            [&](const QByteArray& start) { return bytes.startsWith(start); }))
            << "begins " << bytes.left(8).toHex().toStdString();
        const QImage pasted = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(pasted == copied) << pasted.width() << "x" << pasted.height();
    }
    EXPECT_TRUE(offered.contains("image/bmp")) << all;

    viewer.closeWriteChannel();
    EXPECT_TRUE(viewer.waitForFinished(10000));
    EXPECT_EQ(viewer.exitCode(), 0);
}

TEST_F(ClipboardBetweenProgramsTest, PicturesFromAnotherProgramAreShownByOurPaste)
{
    QImage picture(500, 320, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    const int bitmap = 1, metafile = 2; // the picture types that the viewer reports
    const struct {
        QString type;
        QByteArray bytes;
        int pictureType;
    } cases[] = {
        { "image/png", kv::test::encodedAs(picture, "PNG"), bitmap },
        { "image/bmp", kv::test::encodedAs(picture, "BMP"), bitmap },
        { "application/x-openoffice-bitmap;windows_formatname=\"Bitmap\"", kv::test::encodedAs(picture, "BMP"), bitmap },
        { "application/x-openoffice-wmf;windows_formatname=\"Image WMF\"", kv::test::smallWmf(), metafile },
        { "application/x-msmetafile", kv::test::smallWmf(), metafile },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        QFile given(path("given"));
        ASSERT_TRUE(given.open(QIODevice::WriteOnly));
        given.write(c.bytes);
        given.close();
        // xclip holds the selection in the foreground until we end it.
        QProcess xclip;
        prepare(xclip, "xclip", { "-quiet", "-selection", "clipboard", "-t", c.type, "-i", given.fileName() });
        xclip.start();
        ASSERT_TRUE(xclip.waitForStarted(10000));
        ASSERT_TRUE(offers(c.type));

        QProcess viewer;
        prepare(viewer, KORVANEL_CLIPBOARD_PEER, { "paste", path("shown.png") });
        viewer.start();
        ASSERT_TRUE(viewer.waitForFinished(60000));
        EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
        // No warning, and the picture of the type given.
        EXPECT_EQ(viewer.readAllStandardOutput().trimmed(), QByteArray("0 ") + QByteArray::number(c.pictureType));
        const QImage shown = QImage(path("shown.png")).convertToFormat(QImage::Format_RGB32);
        if (c.pictureType == bitmap) {
            EXPECT_TRUE(shown == picture) << shown.width() << "x" << shown.height();
        } else {
            // 1500 by 750 twips, one rectangle
            EXPECT_EQ(shown.size(), QSize(100, 50));
        }
        end(xclip);
    }
}

// Where a clipboard manager runs, a copy outlives the program: at exit the program hands it all
// over (a large picture in pieces), quickly, and the manager serves it afterwards; whether the
// manager takes the clipboard over at once or only once the program has let it go.
TEST_F(ClipboardBetweenProgramsTest, ALargeCopyOutlivesTheProgramWhereAClipboardManagerRuns)
{
#ifndef KORVANEL_CLIPBOARD_MANAGER
    GTEST_SKIP() << "the clipboard manager was not built (libx11-dev is not installed)";
#else
    const QSize size(6000, 4000); // 24 megapixels
    const QImage picture = photoLike(size.width(), size.height());
    const struct {
        const char* name;
        QStringList arguments;
    } managers[] = { { "taking over at once", {} }, { "taking over once the owner lets go", { "late" } } };
    for (const auto& m : managers) {
        SCOPED_TRACE(m.name);
        QProcess manager;
        ASSERT_TRUE(startReady(manager, KORVANEL_CLIPBOARD_MANAGER, m.arguments))
            << manager.readAllStandardError().toStdString();
        QProcess viewer;
        ASSERT_TRUE(startReady(viewer, KORVANEL_CLIPBOARD_PEER,
            { "copy", "-", QString::number(size.width()), QString::number(size.height()) }))
            << viewer.readAllStandardError().toStdString();

        QElapsedTimer exiting;
        exiting.start();
        viewer.closeWriteChannel();
        ASSERT_TRUE(viewer.waitForFinished(30000));
        const qint64 took = exiting.elapsed();
        EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
        EXPECT_LE(took, 3000) << "the exit took " << took << " ms";
        std::printf("the exit with a 24-megapixel copy, a manager %s: %lld ms\n", m.name, static_cast<long long>(took));

        // The manager took every type whole, once.
        while (manager.waitForReadyRead(500)) {
        }
        const QByteArray report = manager.readAllStandardOutput();
        EXPECT_TRUE(report.startsWith("saved 2\n") && report.count("saved") == 1) << report.toStdString();
        const QStringList kept = targets();
        EXPECT_EQ(kept.join(' ').toStdString(), "TARGETS image/png image/bmp");
        const QByteArray png = read("image/png");
        EXPECT_TRUE(png.startsWith("\x89PNG"));
        EXPECT_TRUE(QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32) == picture);
        const QByteArray bmp = read("image/bmp");
        EXPECT_TRUE(bmp.startsWith("BM"));
        EXPECT_TRUE(QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_RGB32) == picture);
        end(manager);
    }
#endif
}
