// SPDX-License-Identifier: MIT
#pragma once
#include <algorithm>
#include <string>

namespace kv {

// The program's path texts as this system's paths: backslashes become '/', the separator here;
// nothing else changes, so two separators in a row stay two.
inline std::string hostPath(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

} // namespace kv
