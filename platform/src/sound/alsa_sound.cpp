// SPDX-License-Identifier: MIT
#include "sound/alsa_sound.h"

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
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

    // Opened non-blocking so that a busy device cannot hold us in open; writes then block.
    snd_pcm_t* rawPcm = nullptr;
    if (snd_pcm_open(&rawPcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return PlayResult::NoDevice;
    std::unique_ptr<snd_pcm_t, PcmCloser> pcm(rawPcm);
    if (snd_pcm_nonblock(pcm.get(), 0) < 0)
        return PlayResult::NoDevice;

    if (snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                           static_cast<unsigned>(info.channels),
                           static_cast<unsigned>(info.samplerate), 1, latencyUs)
        < 0)
        return PlayResult::CannotPlay;

    // Float files are scaled to the full 16-bit range rather than truncated.
    sf_command(file.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);

    std::vector<short> buffer(static_cast<std::size_t>(chunkFrames)
                              * static_cast<std::size_t>(info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_short(file.get(), buffer.data(), chunkFrames);
        if (got <= 0)
            break;
        if (!writeAll(pcm.get(), buffer.data(), static_cast<snd_pcm_uframes_t>(got),
                      info.channels)) {
            snd_pcm_drop(pcm.get());
            return PlayResult::CannotPlay;
        }
    }
    // Returns once the last frame has left the device.
    snd_pcm_drain(pcm.get());
    return PlayResult::Played;
}

std::string defaultSoundPath()
{
    static constexpr std::array<std::string_view, 4> names {
        "bell.oga", "dialog-warning.oga", "dialog-information.oga", "message.oga"};
    const char* env = std::getenv("XDG_DATA_DIRS");
    const std::string dirs = env && *env ? env : "/usr/local/share:/usr/share";

    std::vector<std::string> roots;
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        if (end > start)
            roots.push_back(dirs.substr(start, end - start));
        start = end + 1;
    }
    for (const std::string_view name : names) {
        for (const std::string& root : roots) {
            std::string candidate = root + "/sounds/freedesktop/stereo/";
            candidate += name;
            if (isRegularFile(candidate))
                return candidate;
        }
    }
    return {};
}

bool playDefaultSync()
{
    const std::string path = defaultSoundPath();
    return !path.empty() && playFileSync(path) == PlayResult::Played;
}

} // namespace kv::sound
