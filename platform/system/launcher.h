// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kv::launch {

// Starts the program whose path is the whole of path: never split at blanks, never passed
// through a shell, no search of PATH (a name without a folder is looked for in the current
// folder). The program runs detached, as a process of its own that outlives ours. The pid, or
// nothing when no program starts: empty text, no such file, a folder, a file that is not
// executable or that the system refuses to run.
std::optional<std::int64_t> startDetached(const std::string& path);

// Backslashes become '/', the path separator of these stand-ins; nothing else changes, so two
// separators in a row stay two.
std::string hostPath(const std::string& text);

// File search as the system's Dir: the name (not the path) of the first entry of the folder
// that matches the name part of pattern, in byte order of names; "" when none matches or the
// folder is missing. The name part may hold * (any run of characters) and ? (one character);
// matching is case-sensitive, like the file system, so a name found can be started under the
// same text. The folder part is taken literally; an empty name part matches every name, and
// a pattern without a folder searches the current folder.
// attributes 0: regular files only (also through symbolic links), hidden files (names that
// begin with a dot) left out. Bit 2 (hidden) lets hidden files in, bit 16 (folder) folders;
// "." and ".." never match.
std::string findFirst(const std::string& pattern, int attributes);

inline constexpr int kAttributeHidden = 2;
inline constexpr int kAttributeDirectory = 16;

} // namespace kv::launch
