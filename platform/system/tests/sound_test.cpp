// SPDX-License-Identifier: MIT
#include "alsa_sound.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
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

TEST_F(SoundTest, ThemeSoundsAreFoundAsTheSoundThemeRulesSay)
{
    // Three base folders: the user's, then two system ones. A file given as "x" is a sound;
    // index.theme files carry their text.
    const std::string home = path("home"), first = path("first"), second = path("second");
    ScopedEnv dataHome("XDG_DATA_HOME", home);
    ScopedEnv dataDirs("XDG_DATA_DIRS", first + "::relative:" + second);
    // A relative entry would be read from the working folder.
    const QString oldWorkingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    const auto restoreWorkingFolder = std::shared_ptr<void>(nullptr, [&](void*) { QDir::setCurrent(oldWorkingFolder); });
    const char* const inheritsParent
        = "[Sound Theme]\nName=Ocean\nInherits=parent\nDirectories=stereo\n\n[stereo]\nOutputProfile=stereo\n";
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* theme;
        const char* found; // relative to the test folder; empty for none
    } cases[] = {
        {"nothing installed", {}, "ocean", ""},
        {"the user's folder before the system's",
         {{"first/sounds/freedesktop/stereo/bell.oga", "x"}, {"home/sounds/freedesktop/stereo/bell.oga", "x"}},
         "freedesktop", "home/sounds/freedesktop/stereo/bell.oga"},
        {"system folders in their order",
         {{"second/sounds/freedesktop/stereo/bell.oga", "x"}, {"first/sounds/freedesktop/stereo/bell.oga", "x"}},
         "freedesktop", "first/sounds/freedesktop/stereo/bell.oga"},
        {"the chosen theme before freedesktop, wherever each lies",
         {{"home/sounds/freedesktop/stereo/bell.oga", "x"}, {"second/sounds/ocean/stereo/bell.ogg", "x"}},
         "ocean", "second/sounds/ocean/stereo/bell.ogg"},
        {"the chosen theme's parents before freedesktop",
         {{"first/sounds/ocean/index.theme", inheritsParent}, {"home/sounds/freedesktop/stereo/bell.oga", "x"},
          {"second/sounds/parent/stereo/bell.wav", "x"}},
         "ocean", "second/sounds/parent/stereo/bell.wav"},
        {"only the folders that the index lists for stereo",
         {{"first/sounds/ocean/index.theme",
           "[Sound Theme]\nDirectories=surround, plain\n[surround]\nOutputProfile=5.1\n[plain]\nOutputProfile=stereo\n"},
          {"first/sounds/ocean/surround/bell.oga", "x"}, {"first/sounds/ocean/stereo/bell.oga", "x"},
          {"second/sounds/ocean/plain/bell.oga", "x"}},
         "ocean", "second/sounds/ocean/plain/bell.oga"},
        {"a theme that inherits from itself ends in freedesktop",
         {{"first/sounds/ocean/index.theme", "[Sound Theme]\nInherits=sea\n"},
          {"first/sounds/sea/index.theme", "[Sound Theme]\nInherits=ocean\n"},
          {"second/sounds/freedesktop/stereo/bell.oga", "x"}},
         "ocean", "second/sounds/freedesktop/stereo/bell.oga"},
        {"the bell of any theme before another sound of the chosen one",
         {{"first/sounds/ocean/stereo/message.oga", "x"}, {"second/sounds/freedesktop/stereo/bell.oga", "x"}},
         "ocean", "second/sounds/freedesktop/stereo/bell.oga"},
        {"a stand-in of the chosen theme before one of freedesktop",
         {{"first/sounds/freedesktop/stereo/dialog-warning.oga", "x"}, {"second/sounds/ocean/stereo/message.oga", "x"}},
         "ocean", "first/sounds/freedesktop/stereo/dialog-warning.oga"},
        {"outside the themes last",
         {{"first/sounds/bell.oga", "x"}, {"second/sounds/freedesktop/stereo/bell.oga", "x"}},
         "ocean", "second/sounds/freedesktop/stereo/bell.oga"},
        {"outside the themes when no theme has it", {{"second/sounds/bell.oga", "x"}}, "ocean",
         "second/sounds/bell.oga"},
        {"relative entries of XDG_DATA_DIRS are ignored", {{"relative/sounds/freedesktop/stereo/bell.oga", "x"}},
         "freedesktop", ""},
        {"folders are no sounds", {{"first/sounds/freedesktop/stereo/bell.oga/x", "x"}}, "freedesktop", ""},
    };
    for (const auto& c : cases) {
        for (const char* base : {"home", "first", "second", "relative"})
            QDir(m_dir.filePath(base)).removeRecursively();
        for (const auto& [file, text] : c.files) {
            const QString full = m_dir.filePath(QString::fromStdString(file));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
            writeText(full, QByteArray::fromStdString(text));
        }
        const std::string found = *c.found ? path(c.found) : std::string();
        EXPECT_EQ(kv::sound::defaultSoundPath(c.theme), found) << c.what;
    }

    // Without XDG_DATA_HOME the user's folder is ~/.local/share.
    QDir(m_dir.filePath("first")).removeRecursively();
    ScopedEnv noHome("XDG_DATA_HOME", "");
    ScopedEnv user("HOME", path("user"));
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("user/.local/share/sounds/freedesktop/stereo")));
    writeText(m_dir.filePath("user/.local/share/sounds/freedesktop/stereo/bell.oga"), "x");
    EXPECT_EQ(kv::sound::defaultSoundPath("freedesktop"), path("user/.local/share/sounds/freedesktop/stereo/bell.oga"));
}

TEST_F(SoundTest, TheChosenThemeIsTheDesktopsSetting)
{
    // A gsettings of our own answers as the desktop's would; the PATH holds it and the two
    // tools that it and the program use.
    const QString bin = m_dir.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    for (const char* tool : {"timeout", "sleep"}) {
        const QString found = QStandardPaths::findExecutable(tool);
        ASSERT_FALSE(found.isEmpty()) << tool;
        ASSERT_TRUE(QFile::link(found, bin + "/" + tool));
    }
    ScopedEnv pathEnv("PATH", bin.toStdString());
    const struct {
        const char* script; // the body of gsettings
        const char* theme;
    } cases[] = {
        {"[ \"$*\" = 'get org.gnome.desktop.sound theme-name' ] && echo \"'ocean'\"", "ocean"},
        {"echo \"'Yaru-dark'\"", "Yaru-dark"},
        {"echo 'No such schema' >&2; exit 1", "freedesktop"},
        {"echo \"''\"", "freedesktop"},
        {"echo \"'../../../tmp'\"", "freedesktop"}, // a theme name is no path
        {"exec sleep 30", "freedesktop"},           // a desktop that does not answer
    };
    for (const auto& c : cases) {
        writeText(bin + "/gsettings", QByteArray("#!/bin/sh\n") + c.script + "\n");
        QFile(bin + "/gsettings").setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(kv::sound::chosenSoundTheme(), c.theme) << c.script;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.script;
    }
    QFile::remove(bin + "/gsettings");
    EXPECT_EQ(kv::sound::chosenSoundTheme(), "freedesktop"); // no gsettings at all
}

TEST_F(SoundTest, TheDefaultSoundPlaysUnlessItCannot)
{
    ScopedEnv home("XDG_DATA_HOME", path("home"));
    ScopedEnv data("XDG_DATA_DIRS", path("data"));
    ScopedEnv alsa("ALSA_CONFIG_PATH", captureConfig(path("out.raw")));
    EXPECT_FALSE(kv::sound::playDefaultSync());

    const QString stereo = m_dir.filePath("data/sounds/freedesktop/stereo/");
    ASSERT_TRUE(QDir().mkpath(stereo));
    ASSERT_TRUE(writeWav((stereo + "bell.oga").toStdString(), 1, std::vector<short>(4410)));
    EXPECT_TRUE(kv::sound::playDefaultSync());
    EXPECT_EQ(QFile(m_dir.filePath("out.raw")).size(), 4410 * 2);

    // A bell that cannot be decoded leaves the caller to ring the display's bell.
    writeText(stereo + "bell.oga", "broken");
    EXPECT_FALSE(kv::sound::playDefaultSync());
}

// A device that hangs. The playback it holds ends once the device lets go; until then every
// sound counts as having no device, at once.
class HangingDeviceTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // Writes into a pipe whose reader has gone would end the test.
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_TRUE(writeWav(path("short.wav"), 1, std::vector<short>(4410))); // 0.1 s
        ASSERT_TRUE(writeWav(path("long.wav"), 1, std::vector<short>(88200))); // 2 s, 176 kB
    }

    // Plays into the capture device until the hung playback has ended and a sound plays.
    bool deviceComesBack()
    {
        ScopedEnv env("ALSA_CONFIG_PATH", captureConfig(path("after.raw")));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (playFileSync(path("short.wav")) == PlayResult::Played)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    static double secondsFor(const std::function<void()>& f)
    {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

TEST_F(HangingDeviceTest, ASoundServerThatNeverAnswersIsNoDevice)
{
    // The shm plugin connects to a sound server's socket in snd_pcm_open and waits for its
    // answer. This server takes the connection and never answers, as a stopped one does.
    const std::string socketPath = path("server");
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(server, 8), 0);
    const QString conf = m_dir.filePath("hung.conf");
    writeText(conf, QByteArray("pcm.!default {\n type shm\n server hung\n pcm default\n}\n"
                               "server.hung {\n host \"localhost\"\n socket \"")
                        + socketPath.c_str() + "\"\n}\n");

    {
        ScopedEnv env("ALSA_CONFIG_PATH", conf.toStdString());
        PlayResult result = PlayResult::Played;
        const double waited = secondsFor([&] { result = playFileSync(path("short.wav")); });
        EXPECT_EQ(result, PlayResult::NoDevice);
        EXPECT_GT(waited, 2.0);
        EXPECT_LT(waited, 5.0);
        // The open still hangs: the next sound does not wait for it.
        EXPECT_LT(secondsFor([&] { result = playFileSync(path("short.wav")); }), 0.2);
        EXPECT_EQ(result, PlayResult::NoDevice);
    }
    ::close(server); // the waiting connection is reset, and the open fails
    EXPECT_TRUE(deviceComesBack());
}

TEST_F(HangingDeviceTest, ADeviceThatStopsTakingFramesIsNoDeviceAfterTheSoundsLength)
{
    // The device writes into a pipe whose reader never reads: once the pipe is full, every
    // write waits.
    const std::string fifo = path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        ScopedEnv env("ALSA_CONFIG_PATH", captureConfig(fifo));
        PlayResult result = PlayResult::Played;
        const double waited = secondsFor([&] { result = playFileSync(path("long.wav")); });
        EXPECT_EQ(result, PlayResult::NoDevice);
        EXPECT_GT(waited, 4.0); // the sound's 2 s and the device's grace
        EXPECT_LT(waited, 7.0);
    }
    ::close(reader);
    EXPECT_TRUE(deviceComesBack());
}

} // namespace
