// SPDX-License-Identifier: MIT
// Sound: WAV files through ALSA, and the desktop's default sound.
#include "alsa_sound.h"
#include "desktop_services_p.h"
#include "host_path.h"
#include "kv/system.h"
#include <QApplication>

namespace kv {

namespace detail {
namespace {

// Plays a sound file and, when it cannot be played, the desktop's default sound or at last Qt's
// beep; sndPlaySoundA makes that choice through whichever SoundOutput services() holds.
class DesktopSound : public SoundOutput {
public:
    bool playFile(const std::string& path) override
    {
        // NoDevice counts as success too, so a missing or hung sound device does not set off the
        // fallback.
        return sound::playFileSync(path) != sound::PlayResult::CannotPlay;
    }
    void playDefault() override
    {
        if (sound::playDefaultSync())
            return;
        QApplication::beep();
    }
};

} // namespace

std::shared_ptr<SoundOutput> desktopSound() { return std::make_shared<DesktopSound>(); }

} // namespace detail

std::int32_t sndPlaySoundA(const std::string& soundName, std::int32_t flags)
{
    (void)flags;
    SoundOutput& sound = *services().sound;
    if (sound.playFile(hostPath(soundName)))
        return 1;
    sound.playDefault();
    return 0;
}

} // namespace kv
