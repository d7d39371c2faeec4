// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>

namespace kv {

// The desktop colours that window definitions name; their values come from the desktop's palette.
enum class SystemColor : std::int8_t { None = -1, ButtonFace, WindowText, HighlightText, ButtonText };

struct Color {
    std::uint8_t red = 0, green = 0, blue = 0;
    SystemColor system = SystemColor::None;

    static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return { r, g, b, SystemColor::None }; }
    static constexpr Color of(SystemColor s) { return { 0, 0, 0, s }; }
    bool operator==(const Color&) const = default;
};

namespace colors {
inline constexpr Color black = Color::rgb(0, 0, 0);
inline constexpr Color white = Color::rgb(255, 255, 255);
inline constexpr Color buttonFace = Color::of(SystemColor::ButtonFace);
inline constexpr Color windowText = Color::of(SystemColor::WindowText);
inline constexpr Color highlightText = Color::of(SystemColor::HighlightText);
inline constexpr Color buttonText = Color::of(SystemColor::ButtonText);
} // namespace colors

} // namespace kv
