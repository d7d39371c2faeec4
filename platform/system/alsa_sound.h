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

// Plays the file through ALSA's "default" PCM, decoding with libsndfile; returns when the
// sound has ended. The file is checked before the device, so a missing file gives CannotPlay
// even where there is no sound device. A device that takes more than a few seconds to open,
// or to finish beyond the sound's length, counts as no device (NoDevice), and so does every
// device while such a playback has not ended.
PlayResult playFileSync(const std::string& path);

// The sound theme that the desktop has chosen (GSettings), else "freedesktop".
std::string chosenSoundTheme();

// The installed sound that can stand for the desktop's default sound (its bell), looked up
// as the freedesktop sound-theme rules say: in `theme` and the themes it inherits from, then
// in "freedesktop", then outside the themes; $XDG_DATA_HOME before $XDG_DATA_DIRS. Empty
// when there is none.
std::string defaultSoundPath(const std::string& theme);

// Plays the desktop's default sound of the chosen theme to its end. False when there is no such sound or it could
// not be played, so that the caller can ring the display's bell instead.
bool playDefaultSync();

} // namespace kv::sound
