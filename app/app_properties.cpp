// SPDX-License-Identifier: MIT
#include "app_properties.h"
#include <kv/app.h>

namespace korvanel {

// Hands the build's KORVANEL_VERSION_ macros to the toolkit; main calls it after initToolkit.
void applyApplicationProperties()
{
    kv::App.setTitle("Korvanel");
    kv::App.setVersion(KORVANEL_VERSION_MAJOR, KORVANEL_VERSION_MINOR, KORVANEL_VERSION_PATCH);
}

} // namespace korvanel
