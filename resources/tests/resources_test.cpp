// SPDX-License-Identifier: MIT
// The embedded pictures load at the sizes the windows are laid out for, and the sounds sit
// next to the program in the build tree.
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

TEST(Resources, PicturesAreEmbeddedAtTheirSizes)
{
    const struct {
        const char* path;
        QByteArray format;
        QSize size;
    } cases[] = {
        {":/korvanel/skin.bmp", "bmp", {543, 397}},
        {":/korvanel/splash.jpg", "jpeg", {392, 281}},
        {":/korvanel/open.gif", "gif", {67, 16}},
        {":/korvanel/exit.gif", "gif", {67, 16}},
        {":/korvanel/logo.gif", "gif", {49, 49}},
        {":/korvanel/korvanel.ico", "ico", {32, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(QFile::exists(c.path));
        QImageReader reader(c.path);
        EXPECT_EQ(reader.format(), c.format);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), c.size);
    }
}

TEST(Resources, SkinAndLogoAreOpaque)
{
    // The skin is a plain 24-bit bitmap; the logo has no transparent colour in its palette.
    for (const char* path : {":/korvanel/skin.bmp", ":/korvanel/logo.gif"}) {
        const QImage image(path);
        EXPECT_FALSE(image.hasAlphaChannel()) << path;
    }
    QFile skin(":/korvanel/skin.bmp");
    ASSERT_TRUE(skin.open(QIODevice::ReadOnly));
    const QByteArray header = skin.read(34);
    ASSERT_EQ(header.size(), 34);
    EXPECT_EQ(qFromLittleEndian<quint16>(header.constData() + 28), 24); // bits per pixel
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 30), 0u); // BI_RGB
}

TEST(Resources, SoundsAreCopiedNextToTheProgram)
{
    for (const char* name : {"Sound.wav", "Exit.wav"}) {
        SCOPED_TRACE(name);
        QFile wav(QStringLiteral(KORVANEL_BINARY_DIR "/app/") + name);
        ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
        const QByteArray h = wav.read(44);
        ASSERT_EQ(h.size(), 44);
        EXPECT_EQ(h.left(4), "RIFF");
        EXPECT_EQ(h.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(qFromLittleEndian<quint16>(h.constData() + 20), 1);     // PCM
        EXPECT_EQ(qFromLittleEndian<quint16>(h.constData() + 22), 1);     // mono
        EXPECT_EQ(qFromLittleEndian<quint32>(h.constData() + 24), 44100u);
        EXPECT_EQ(qFromLittleEndian<quint16>(h.constData() + 34), 16);    // bits per sample
    }
}

} // namespace
