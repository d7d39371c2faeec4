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

} // namespace kv::launch
