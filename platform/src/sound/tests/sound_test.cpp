// SPDX-License-Identifier: MIT
#include "sound/alsa_sound.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using kv::sound::PlayResult;
using kv::sound::playFileSync;

namespace {

// Sets an environment variable for one test and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

bool writeSound(const std::string& path, int format, int channels, int rate,
                const std::vector<short>& interleaved)
{
    SF_INFO info {};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    const bool ok = sf_writef_short(f, interleaved.data(), frames) == frames;
    return sf_close(f) == 0 && ok;
}

bool writeWav(const std::string& path, int channels, const std::vector<short>& interleaved)
{
    return writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, 44100, interleaved);
}

void writeText(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    std::string path(const char* name) const { return m_dir.filePath(name).toStdString(); }

    // An ALSA setup whose "default" device writes the raw frames it is given into a file,
    // so a test can see what reached the device without a sound card.
    std::string captureConfig(const std::string& out, const char* format = "raw")
    {
        const QString conf = m_dir.filePath("capture.conf");
        writeText(conf, QByteArray("pcm.!default {\n type file\n slave.pcm { type null }\n file \"")
                            + out.c_str() + "\"\n format \"" + format + "\"\n}\n");
        return conf.toStdString();
    }
    std::string noDeviceConfig()
    {
        const QString conf = m_dir.filePath("none.conf");
        writeText(conf, "# no pcm.default here\n");
        return conf.toStdString();
    }

    QTemporaryDir m_dir;
};

TEST_F(SoundTest, FilesThatAreNoSoundCannotPlay)
{
    writeText(m_dir.filePath("notes.txt"), "This is not a sound, only some text.\n");
    writeText(m_dir.filePath("empty.wav"), "");
    writeText(m_dir.filePath("header.wav"), QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.wav"));

    // Checked before the device is looked at, so the answer is the same with or without one.
    for (const char* name : {"missing.wav", "notes.txt", "empty.wav", "header.wav", "folder.wav"})
        EXPECT_EQ(playFileSync(path(name)), PlayResult::CannotPlay) << name;
}

TEST_F(SoundTest, EveryFrameReachesTheDeviceInOrder)
{
    // Stereo, long enough to take several chunks and end in a part-filled one.
    constexpr int frames = 3 * 4096 + 123;
    std::vector<short> samples;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(static_cast<short>(i));
        samples.push_back(static_cast<short>(-i));
    }
    const std::string wav = path("ramp.wav");
    ASSERT_TRUE(writeWav(wav, 2, samples));

    const std::string raw = path("out.raw");
    ScopedEnv env("ALSA_CONFIG_PATH", captureConfig(raw));
    ASSERT_EQ(playFileSync(wav), PlayResult::Played);

    QFile out(QString::fromStdString(raw));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    ASSERT_EQ(bytes.size(), static_cast<qsizetype>(samples.size() * sizeof(short)));
    EXPECT_EQ(std::memcmp(bytes.constData(), samples.data(), bytes.size()), 0);
}

TEST_F(SoundTest, OggVorbisAndDoubledSeparatorsPlay)
{
    // The desktop's bell is Ogg Vorbis; the program's own names may hold "//".
    std::vector<short> samples(22050);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>((i % 100) * 200 - 10000);
    ASSERT_TRUE(writeSound(path("bell.oga"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, samples));
    ASSERT_TRUE(writeWav(path("t.wav"), 1, samples));

    const std::string raw = path("out.raw");
    ScopedEnv env("ALSA_CONFIG_PATH", captureConfig(raw));
    EXPECT_EQ(playFileSync(path("bell.oga")), PlayResult::Played);
    EXPECT_GT(QFile(QString::fromStdString(raw)).size(), 0);
    EXPECT_EQ(playFileSync(m_dir.path().toStdString() + "//t.wav"), PlayResult::Played);
}

TEST_F(SoundTest, NoDeviceReturnsAtOnce)
{
    const std::string wav = path("one.wav");
    ASSERT_TRUE(writeWav(wav, 1, std::vector<short>(44100))); // one second of silence

    ScopedEnv env("ALSA_CONFIG_PATH", noDeviceConfig());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(playFileSync(wav), PlayResult::NoDevice);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(playFileSync(path("missing.wav")), PlayResult::CannotPlay);
}

TEST_F(SoundTest, TheDeviceIsOpenedAtTheSoundsOwnRateAndChannels)
{
    // This device writes what it was given as a WAV file, its header telling the stream's form.
    const std::string out = path("out.wav");
    ScopedEnv env("ALSA_CONFIG_PATH", captureConfig(out, "wav"));
    for (const auto& [channels, rate] : {std::pair {1, 22050}, std::pair {2, 8000}}) {
        const std::vector<short> samples(static_cast<std::size_t>(rate / 20 * channels)); // 50 ms
        ASSERT_TRUE(writeSound(path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, rate, samples));
        ASSERT_EQ(playFileSync(path("in.wav")), PlayResult::Played);
        SF_INFO info {};
        SNDFILE* f = sf_open(out.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        sf_close(f);
        EXPECT_EQ(info.channels, channels);
        EXPECT_EQ(info.samplerate, rate);
        EXPECT_EQ(info.frames, rate / 20);
    }
}

TEST_F(SoundTest, DefaultSoundIsTheThemesBellWhenInstalled)
{
    const QString first = m_dir.filePath("first"), second = m_dir.filePath("second");
    const std::string dirs = first.toStdString() + ":" + second.toStdString();
    ScopedEnv data("XDG_DATA_DIRS", dirs);
    ScopedEnv alsa("ALSA_CONFIG_PATH", captureConfig(path("out.raw")));

    EXPECT_EQ(kv::sound::defaultSoundPath(), "");
    EXPECT_FALSE(kv::sound::playDefaultSync());

    // A bell anywhere in the search path goes before any other sound of the theme.
    const QString stereo = "/sounds/freedesktop/stereo/";
    ASSERT_TRUE(QDir().mkpath(first + stereo) && QDir().mkpath(second + stereo));
    const std::vector<short> samples(4410);
    ASSERT_TRUE(writeWav((first + stereo + "message.oga").toStdString(), 1, samples));
    EXPECT_EQ(kv::sound::defaultSoundPath(), (first + stereo + "message.oga").toStdString());
    ASSERT_TRUE(writeWav((second + stereo + "bell.oga").toStdString(), 1, samples));
    EXPECT_EQ(kv::sound::defaultSoundPath(), (second + stereo + "bell.oga").toStdString());
    EXPECT_TRUE(kv::sound::playDefaultSync());

    // A bell that cannot be decoded leaves the caller to ring the display's bell.
    writeText(second + stereo + "bell.oga", "broken");
    EXPECT_FALSE(kv::sound::playDefaultSync());
}

} // namespace
