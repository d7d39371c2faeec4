#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Korvanel and starts it.
set -euo pipefail
source "$(dirname "$0")/tools/common.sh"
install_packages "${PACKAGES[@]}"
build "$KORVANEL_ROOT/build"
exec "$KORVANEL_ROOT/build/app/korvanel"
