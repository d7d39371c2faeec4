#!/usr/bin/env bash
# cmake --install puts the program, its sounds beside it, the desktop file, the icons and the
# registry example where a desktop expects them, and the desktop file is valid.
set -euo pipefail
build="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
for f in usr/bin/korvanel usr/bin/Sound.wav usr/bin/Exit.wav \
    usr/share/applications/io.korvanel.Korvanel.desktop \
    usr/share/icons/hicolor/48x48/apps/io.korvanel.Korvanel.png \
    etc/korvanel/registry.reg etc/korvanel/registry.reg.example; do
    [ -e "$root/$f" ] || { echo "FAIL: $f was not installed"; exit 1; }
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/usr/share/applications/io.korvanel.Korvanel.desktop"
fi
echo "installed as expected"
