// SPDX-License-Identifier: MIT
// The system sound player: plays a sound file to its end on the calling thread.
#pragma once
#include <string>

namespace kv::sound {

enum class PlayResult {
    Played,
    CannotPlay, // the file is missing or cannot be decoded
    NoDevice,   // there is no sound device; returned at once
};

// Plays the file through ALSA's "default" PCM, decoding with libsndfile, on the calling thread;
// returns when the sound has ended. The file is checked before the device, so a missing file
// gives CannotPlay even where there is no sound device.
PlayResult playFileSync(const std::string& path);

// The first installed sound of the freedesktop theme that can stand for the desktop's default
// sound (its bell), searched in $XDG_DATA_DIRS; empty when there is none.
std::string defaultSoundPath();

// Plays the desktop's default sound to its end. False when there is no such sound or it could
// not be played, so that the caller can ring the display's bell instead.
bool playDefaultSync();

} // namespace kv::sound
