// SPDX-License-Identifier: MIT
#include "alsa_sound.h"

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace kv::sound {
namespace {

// Headless machines have no sound card; ALSA would print its complaint on every attempt.
void quietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&quietAlsaErrors); });
}

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
struct PcmCloser {
    void operator()(snd_pcm_t* p) const { snd_pcm_close(p); }
};

constexpr unsigned latencyUs = 100'000;
constexpr sf_count_t chunkFrames = 4096;
// How long a device may take to open, and to finish beyond the sound's own length.
constexpr std::chrono::seconds deviceGrace { 3 };

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Writes frames, recovering from underruns; false when the device gave up.
bool writeAll(snd_pcm_t* pcm, const short* data, snd_pcm_uframes_t frames, int channels)
{
    while (frames > 0) {
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm, data, frames);
        if (n < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0)
                return false;
            continue;
        }
        data += static_cast<std::size_t>(n) * static_cast<std::size_t>(channels);
        frames -= static_cast<snd_pcm_uframes_t>(n);
    }
    return true;
}

// The device's side of one playback: open, set up, write every frame and drain. The caller
// waits on it for a bounded time, so it runs on a thread of its own and owns what it uses.
class Playback {
public:
    enum class Stage { Opening, Playing, Done };

    Playback(std::unique_ptr<SNDFILE, SndfileCloser> file, const SF_INFO& info)
        : m_file(std::move(file)), m_info(info)
    {
    }

    // `ended` runs once the device has let go, before the waiting caller hears of it.
    void run(const std::function<void()>& ended)
    {
        const PlayResult result = play();
        ended();
        const std::lock_guard lock(m_mutex);
        m_result = result;
        m_stage = Stage::Done;
        m_changed.notify_all();
    }

    // Waits until the playback has left `stage` or `timeout` has passed; the stage it is in.
    Stage waitPast(Stage stage, std::chrono::steady_clock::duration timeout)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, timeout, [&] { return m_stage != stage; });
        return m_stage;
    }

    PlayResult result()
    {
        const std::lock_guard lock(m_mutex);
        return m_result;
    }

private:
    void enter(Stage stage)
    {
        const std::lock_guard lock(m_mutex);
        m_stage = stage;
        m_changed.notify_all();
    }

    PlayResult play()
    {
        // Opened non-blocking so that a busy device cannot hold us in open; writes then block.
        snd_pcm_t* rawPcm = nullptr;
        if (snd_pcm_open(&rawPcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
            return PlayResult::NoDevice;
        std::unique_ptr<snd_pcm_t, PcmCloser> pcm(rawPcm);
        if (snd_pcm_nonblock(pcm.get(), 0) < 0)
            return PlayResult::NoDevice;

        if (snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                               static_cast<unsigned>(m_info.channels),
                               static_cast<unsigned>(m_info.samplerate), 1, latencyUs)
            < 0)
            return PlayResult::CannotPlay;
        enter(Stage::Playing);

        // Float files are scaled to the full 16-bit range rather than truncated.
        sf_command(m_file.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);

        std::vector<short> buffer(static_cast<std::size_t>(chunkFrames)
                                  * static_cast<std::size_t>(m_info.channels));
        for (;;) {
            const sf_count_t got = sf_readf_short(m_file.get(), buffer.data(), chunkFrames);
            if (got <= 0)
                break;
            if (!writeAll(pcm.get(), buffer.data(), static_cast<snd_pcm_uframes_t>(got),
                          m_info.channels)) {
                snd_pcm_drop(pcm.get());
                return PlayResult::CannotPlay;
            }
        }
        // Returns once the last frame has left the device.
        snd_pcm_drain(pcm.get());
        return PlayResult::Played;
    }

    std::unique_ptr<SNDFILE, SndfileCloser> m_file;
    const SF_INFO m_info;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Stage m_stage = Stage::Opening;
    PlayResult m_result = PlayResult::NoDevice;
};

// Playbacks whose thread has not ended yet. One left behind by a timeout means a device that
// hangs: later sounds do not wait for it again, and do not pile up threads behind it.
std::atomic<int> unfinishedPlaybacks { 0 };

} // namespace

PlayResult playFileSync(const std::string& path)
{
    silenceAlsa();
    // sf_open would also take a FIFO or a device node and could then wait forever.
    if (!isRegularFile(path))
        return PlayResult::CannotPlay;

    SF_INFO info {};
    std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file || info.channels <= 0 || info.samplerate <= 0 || info.frames < 0)
        return PlayResult::CannotPlay;
    if (unfinishedPlaybacks.load() > 0)
        return PlayResult::NoDevice;

    // A sound server that has stopped answering holds the open for good (the non-blocking flag
    // does not reach a plugin's connect), or a write. Past these bounds we go on as if there
    // were no device, and the playback's thread is left to end whenever the device lets it.
    using namespace std::chrono;
    const auto length = duration_cast<steady_clock::duration>(
        duration<double>(static_cast<double>(info.frames) / info.samplerate));
    const auto playback = std::make_shared<Playback>(std::move(file), info);
    ++unfinishedPlaybacks;
    try {
        std::thread([playback] { playback->run([] { --unfinishedPlaybacks; }); }).detach();
    } catch (const std::system_error&) { // no thread to be had: as good as no device
        --unfinishedPlaybacks;
        return PlayResult::NoDevice;
    }

    if (playback->waitPast(Playback::Stage::Opening, deviceGrace) == Playback::Stage::Opening)
        return PlayResult::NoDevice;
    if (playback->waitPast(Playback::Stage::Playing, length + deviceGrace) != Playback::Stage::Done)
        return PlayResult::NoDevice;
    return playback->result();
}

std::string chosenSoundTheme()
{
    // The desktop's choice, where it keeps one in GSettings; bounded, like the device.
    std::string theme;
    if (FILE* pipe = ::popen("timeout 2 gsettings get org.gnome.desktop.sound theme-name 2>/dev/null", "r")) {
        std::array<char, 256> line {};
        if (std::fgets(line.data(), line.size(), pipe))
            theme = line.data();
        ::pclose(pipe);
    }
    // gsettings prints the text quoted: 'name'.
    const auto first = theme.find('\'');
    const auto last = theme.rfind('\'');
    if (first == std::string::npos || last <= first + 1)
        return "freedesktop";
    theme = theme.substr(first + 1, last - first - 1);
    if (theme.find('/') != std::string::npos || theme == "." || theme == "..")
        return "freedesktop";
    return theme;
}

namespace {

std::vector<std::string> splitPath(const std::string& list)
{
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        if (end > start)
            parts.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The folders that hold sound themes, the user's first.
std::vector<std::string> soundBaseDirs()
{
    std::vector<std::string> bases;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home == '/')
        bases.push_back(home);
    else if (const char* user = std::getenv("HOME"); user && *user)
        bases.push_back(std::string(user) + "/.local/share");
    const char* env = std::getenv("XDG_DATA_DIRS");
    for (std::string& dir : splitPath(env && *env ? env : "/usr/local/share:/usr/share"))
        if (dir.front() == '/') // relative entries are invalid and ignored
            bases.push_back(std::move(dir));
    for (std::string& base : bases)
        base += "/sounds/";
    return bases;
}

// One value of a theme's index.theme: `key` in `section`, or empty.
std::string themeValue(const std::string& indexFile, std::string_view section, std::string_view key)
{
    std::ifstream in(indexFile);
    std::string line, current;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
            continue;
        }
        const auto eq = line.find('=');
        if (current != section || eq == std::string::npos)
            continue;
        std::string name = line.substr(0, eq);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (name != key)
            continue;
        std::string value = line.substr(eq + 1);
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }
    return {};
}

std::vector<std::string> splitList(const std::string& list)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find_first_of(",;", start), list.size());
        std::string item = list.substr(start, end - start);
        item.erase(0, item.find_first_not_of(' '));
        while (!item.empty() && item.back() == ' ')
            item.pop_back();
        if (!item.empty())
            items.push_back(item);
        start = end + 1;
    }
    return items;
}

class ThemeSearch {
public:
    ThemeSearch() : m_bases(soundBaseDirs()) {}

    // The sound `name` in `theme` or the themes it inherits from, as the sound-theme rules
    // look it up: every folder of a theme before its parents.
    std::string find(const std::string& theme, std::string_view name)
    {
        std::vector<std::string> visited;
        return findIn(theme, name, visited);
    }

    // A sound that lies in a base folder itself, outside every theme.
    std::string findUnthemed(std::string_view name) const
    {
        for (const std::string& base : m_bases)
            if (std::string path = withExtension(base, name); !path.empty())
                return path;
        return {};
    }

private:
    std::string findIn(const std::string& theme, std::string_view name, std::vector<std::string>& visited)
    {
        if (std::find(visited.begin(), visited.end(), theme) != visited.end())
            return {};
        visited.push_back(theme);
        std::string index;
        for (const std::string& base : m_bases)
            if (isRegularFile(base + theme + "/index.theme")) {
                index = base + theme + "/index.theme";
                break;
            }
        // A theme without an index has the usual stereo folder.
        std::vector<std::string> subdirs;
        for (const std::string& dir : splitList(themeValue(index, "Sound Theme", "Directories"))) {
            const std::string profile = themeValue(index, dir, "OutputProfile");
            if (profile.empty() || profile == "stereo")
                subdirs.push_back(dir);
        }
        if (index.empty())
            subdirs.push_back("stereo");
        for (const std::string& subdir : subdirs)
            for (const std::string& base : m_bases)
                if (std::string path = withExtension(base + theme + "/" + subdir + "/", name); !path.empty())
                    return path;
        for (const std::string& parent : splitList(themeValue(index, "Sound Theme", "Inherits")))
            if (std::string path = findIn(parent, name, visited); !path.empty())
                return path;
        return {};
    }

    static std::string withExtension(const std::string& folder, std::string_view name)
    {
        for (const char* extension : { ".oga", ".ogg", ".wav" }) {
            std::string candidate = folder;
            candidate += name;
            candidate += extension;
            if (isRegularFile(candidate))
                return candidate;
        }
        return {};
    }

    std::vector<std::string> m_bases;
};

} // namespace

std::string defaultSoundPath(const std::string& theme)
{
    // The bell is the default sound; the others are the theme's nearest stand-ins for it.
    static constexpr std::array<std::string_view, 4> names {
        "bell", "dialog-warning", "dialog-information", "message"};
    ThemeSearch search;
    for (const std::string_view name : names) {
        if (std::string path = search.find(theme, name); !path.empty())
            return path;
        if (theme != "freedesktop")
            if (std::string path = search.find("freedesktop", name); !path.empty())
                return path;
        if (std::string path = search.findUnthemed(name); !path.empty())
            return path;
    }
    return {};
}

bool playDefaultSync()
{
    const std::string path = defaultSoundPath(chosenSoundTheme());
    return !path.empty() && playFileSync(path) == PlayResult::Played;
}

} // namespace kv::sound
