// SPDX-License-Identifier: MIT
#include "version_text.h"
#include <kv/convert.h>

namespace korvanel {

// Joins three numbers with dots after "Version ", so 1, 0, 0 gives "Version 1.0.0".
std::string VersionText(std::int16_t major, std::int16_t minor, std::int16_t revision)
{
    return "Version " + kv::toText(major) + "." + kv::toText(minor) + "." + kv::toText(revision);
}

} // namespace korvanel
