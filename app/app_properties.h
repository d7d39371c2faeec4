// SPDX-License-Identifier: MIT
#pragma once

namespace korvanel {
// The title and version that the windows show, from the build's project version.
void applyApplicationProperties();
} // namespace korvanel
