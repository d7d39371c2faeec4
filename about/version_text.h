// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>

namespace korvanel {

// "Version 1.0.0"
std::string VersionText(std::int16_t major, std::int16_t minor, std::int16_t revision);

} // namespace korvanel
