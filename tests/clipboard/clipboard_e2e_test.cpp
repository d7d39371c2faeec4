// SPDX-License-Identifier: MIT
// The clipboard between two programs on a private X server: our Copy read by xclip, and a
// picture given by xclip read by our Paste.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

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

    QTemporaryDir m_dir;
    PrivateDisplay m_display;
};

} // namespace

TEST_F(ClipboardBetweenProgramsTest, OurCopyIsPastedByAnotherProgramAsPng)
{
    QProcess viewer;
    prepare(viewer, KORVANEL_CLIPBOARD_PEER, { "copy", path("copied.png") });
    viewer.start();
    ASSERT_TRUE(viewer.waitForStarted(10000));
    while (!viewer.canReadLine() && viewer.state() == QProcess::Running)
        viewer.waitForReadyRead(200);
    ASSERT_EQ(viewer.readLine().trimmed(), "ready") << viewer.readAllStandardError().toStdString();

    QProcess xclip;
    prepare(xclip, "xclip", { "-selection", "clipboard", "-t", "image/png", "-o" });
    xclip.start();
    ASSERT_TRUE(xclip.waitForFinished(30000));
    EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    const QByteArray bytes = xclip.readAllStandardOutput();
    EXPECT_TRUE(bytes.startsWith("\x89PNG"));
    const QImage pasted = QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_RGB32);
    const QImage copied = QImage(path("copied.png")).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(pasted.size(), QSize(392, 281));
    ASSERT_EQ(copied.size(), pasted.size());
    for (const QPoint p : { QPoint(0, 0), QPoint(196, 140), QPoint(391, 280), QPoint(50, 230) })
        EXPECT_EQ(pasted.pixel(p), copied.pixel(p)) << p.x() << "," << p.y();
    EXPECT_TRUE(pasted == copied);

    // PNG is offered first, so that programs taking the first type get a small one; clipboard
    // managers may keep the copy (SAVE_TARGETS).
    QProcess targets;
    prepare(targets, "xclip", { "-selection", "clipboard", "-t", "TARGETS", "-o" });
    targets.start();
    ASSERT_TRUE(targets.waitForFinished(30000));
    const QStringList offered = QString::fromLatin1(targets.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(offered.size(), 2) << offered.join(' ').toStdString();
    EXPECT_EQ(offered[0], "image/png") << offered.join(' ').toStdString();
    EXPECT_EQ(offered[1], "image/bmp") << offered.join(' ').toStdString();
    EXPECT_TRUE(offered.contains("SAVE_TARGETS")) << offered.join(' ').toStdString();

    viewer.closeWriteChannel();
    EXPECT_TRUE(viewer.waitForFinished(10000));
    EXPECT_EQ(viewer.exitCode(), 0);
}

TEST_F(ClipboardBetweenProgramsTest, APngFromAnotherProgramIsShownByOurPaste)
{
    QImage picture(500, 320, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    ASSERT_TRUE(picture.save(path("given.png"), "PNG"));

    // xclip holds the selection in the foreground until we end it.
    QProcess xclip;
    prepare(xclip, "xclip", { "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", path("given.png") });
    xclip.start();
    ASSERT_TRUE(xclip.waitForStarted(10000));
    bool offered = false;
    for (int wait = 0; wait < 100 && !offered; ++wait) {
        QProcess targets;
        prepare(targets, "xclip", { "-selection", "clipboard", "-t", "TARGETS", "-o" });
        targets.start();
        targets.waitForFinished(5000);
        offered = targets.readAllStandardOutput().contains("image/png");
        if (!offered)
            QThread::msleep(50);
    }
    ASSERT_TRUE(offered);

    QProcess viewer;
    prepare(viewer, KORVANEL_CLIPBOARD_PEER, { "paste", path("shown.png") });
    viewer.start();
    ASSERT_TRUE(viewer.waitForFinished(60000));
    EXPECT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
    EXPECT_EQ(viewer.readAllStandardOutput().trimmed(), "0"); // no warning
    const QImage shown = QImage(path("shown.png")).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.size(), picture.size());
    EXPECT_TRUE(shown == picture);

    xclip.kill();
    xclip.waitForFinished(5000);
}
