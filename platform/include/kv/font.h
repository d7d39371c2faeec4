// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace kv {

// A font as a window definition names it. A face that is not installed falls back to an
// installed face of like widths where one is known, else to the desktop's sans serif, at the
// same size and weight.
struct Font {
    std::string name;           // empty: the toolkit's default font
    double size = 0;            // points; 0: the default size
    int weight = 400;
    bool italic = false, underline = false, strikethrough = false;
    int charset = 0;
};

} // namespace kv
