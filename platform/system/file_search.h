// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace kv::launch {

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
