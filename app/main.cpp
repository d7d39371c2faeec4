// SPDX-License-Identifier: MIT
// Korvanel starts by loading its viewer window; it reads no command line.
#include "app/app_properties.h"
#include "viewer/viewer_window.h"
#include <kv/app.h>
#include <kv/program.h>

int main(int argc, char** argv)
{
    kv::initToolkit(argc, argv);
    korvanel::applyApplicationProperties();
    return kv::run(korvanel::instances::Form1);
}
