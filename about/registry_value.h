// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>

namespace korvanel {

// Turns the bytes of a registry value into text by its type: a text value as it stands, a
// 32-bit number as "&h" and hexadecimal digits; other types leave KeyVal as it came.
void MakeKeyVal(std::int32_t valueType, const std::uint8_t* buffer, std::int32_t count, std::string& KeyVal);

} // namespace korvanel
