// SPDX-License-Identifier: MIT
#pragma once
#include <string>

namespace kv {

inline constexpr int vbOKOnly = 0;
inline constexpr int vbExclamation = 48;
inline constexpr int vbOK = 1;

// A modal message box; without a title it is captioned with the application title.
int MsgBox(const std::string& prompt, int buttons = vbOKOnly, const std::string& title = {});

} // namespace kv
