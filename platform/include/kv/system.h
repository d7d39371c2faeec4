// SPDX-License-Identifier: MIT
// The system routines that the program calls, with their original signatures and results
// (StretchBlt, which draws, is the toolkit's: kv/stretch_blt.h).
#pragma once
#include <cstdint>
#include <string>

namespace kv {

using HWND = std::intptr_t;

inline constexpr std::int32_t SND_SYNC = 0;
inline constexpr std::int32_t SW_SHOWNORMAL = 1;

// Plays a WAV file; with flags 0 it returns when the sound has ended. A file that cannot be
// played gives the desktop's default sound in its place. Backslashes are path separators.
std::int32_t sndPlaySoundA(const std::string& soundName, std::int32_t flags);

// The registry, read only.
inline constexpr std::int32_t HKEY_LOCAL_MACHINE = static_cast<std::int32_t>(0x80000002u);
inline constexpr std::int32_t KEY_READ = 0x20019;
inline constexpr std::int32_t ERROR_SUCCESS = 0;
inline constexpr std::int32_t REG_SZ = 1;
inline constexpr std::int32_t REG_DWORD = 4;
std::int32_t RegOpenKeyExA(std::int32_t hKey, const std::string& subKey, std::int32_t options,
    std::int32_t samDesired, std::int32_t& result);
std::int32_t RegQueryValueExA(std::int32_t hKey, const std::string& valueName, std::int32_t reserved,
    std::int32_t& type, std::uint8_t* data, std::int32_t& dataSize);
std::int32_t RegCloseKey(std::int32_t hKey);

// Asks the desktop to open a file or address. Values above 32 mean success.
std::int32_t ShellExecuteA(HWND hwnd, const std::string& operation, const std::string& file,
    const std::string& parameters, const std::string& directory, std::int32_t showCommand);

// Starts the program at path (used whole, never split or passed through a shell) as a process
// of its own; returns its task identifier. Raises FileNotFound when no program starts.
double Shell(const std::string& pathName, std::int32_t windowStyle);

// The name of the first directory entry matching pattern, or empty. With attributes 0, hidden
// files and folders do not match.
std::string Dir(const std::string& pattern, std::int32_t attributes = 0);

} // namespace kv
