#!/usr/bin/env bash
# cmake --install as a packager and as a user runs it. A build of the program alone, in WORK,
# is configured for each prefix in turn (the registry file's place is fixed at build time):
#   1. prefix /usr with the configuration in /etc, staged in a DESTDIR: the file layout, the
#      links, no RUNPATH, and desktop-file-validate and appstreamcli accept the desktop files;
#   2. a per-user prefix: installs without touching anything outside it, and the installed
#      program, started through its command, plays its own sound, reads its registry file,
#      and names its window as the desktop file does, on X11 and on Wayland.
# usage: install_smoke.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source_dir="$1"
work="$2"
build="$work/build"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$work"

fail() { echo "FAIL: $*"; exit 1; }

configure_and_build() { # cmake options...
    cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKORVANEL_BUILD_TESTS=OFF -DKORVANEL_BENCH=OFF "$@" >"$scratch/configure.log" \
        || { cat "$scratch/configure.log"; fail "configure $*"; }
    cmake --build "$build" --target korvanel --parallel 4 >"$scratch/build.log" \
        || { tail -n 40 "$scratch/build.log"; fail "build"; }
}

# --- 1. A package's staging folder ------------------------------------------------------------
configure_and_build -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_SYSCONFDIR=/etc
stage="$scratch/stage"
DESTDIR="$stage" cmake --install "$build" >"$scratch/install.log" \
    || { cat "$scratch/install.log"; fail "staged install"; }

expected="$scratch/expected"
cat >"$expected" <<'EOF'
etc/korvanel/registry.reg
etc/korvanel/registry.reg.example
usr/bin/korvanel -> ../libexec/korvanel/korvanel
usr/libexec/korvanel/Exit.wav -> ../../share/korvanel/Exit.wav
usr/libexec/korvanel/Sound.wav -> ../../share/korvanel/Sound.wav
usr/libexec/korvanel/korvanel
usr/share/applications/io.korvanel.Korvanel.desktop
usr/share/doc/Korvanel/examples/registry.reg.example
usr/share/icons/hicolor/128x128/apps/io.korvanel.Korvanel.png
usr/share/icons/hicolor/16x16/apps/io.korvanel.Korvanel.png
usr/share/icons/hicolor/24x24/apps/io.korvanel.Korvanel.png
usr/share/icons/hicolor/256x256/apps/io.korvanel.Korvanel.png
usr/share/icons/hicolor/32x32/apps/io.korvanel.Korvanel.png
usr/share/icons/hicolor/48x48/apps/io.korvanel.Korvanel.png
usr/share/icons/hicolor/64x64/apps/io.korvanel.Korvanel.png
usr/share/korvanel/Exit.wav
usr/share/korvanel/Sound.wav
usr/share/metainfo/io.korvanel.Korvanel.metainfo.xml
EOF
(cd "$stage" && find . -type f -printf '%P\n' -o -type l -printf '%P -> %l\n' | LC_ALL=C sort) >"$scratch/layout"
diff -u "$expected" "$scratch/layout" || fail "the staged layout differs (- expected, + installed)"
for link in usr/bin/korvanel usr/libexec/korvanel/Sound.wav usr/libexec/korvanel/Exit.wav; do
    [ -f "$stage/$link" ] || fail "$link points at nothing"
done
for size in 16 24 32 48 64 128 256; do
    got="$(identify -format '%wx%h' "$stage/usr/share/icons/hicolor/${size}x$size/apps/io.korvanel.Korvanel.png")"
    [ "$got" = "${size}x$size" ] || fail "the ${size}px icon is $got"
done
if readelf -d "$stage/usr/libexec/korvanel/korvanel" | grep -Eq 'RPATH|RUNPATH'; then
    fail "the program carries a RUNPATH"
fi
desktop-file-validate "$stage/usr/share/applications/io.korvanel.Korvanel.desktop" \
    || fail "desktop-file-validate"
appstreamcli validate --no-net "$stage/usr/share/metainfo/io.korvanel.Korvanel.metainfo.xml" \
    || fail "appstreamcli validate"
echo "staged install as expected"

# --- 2. A user's own prefix -------------------------------------------------------------------
home="$scratch/home"
prefix="$home/.local"
configure_and_build -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_SYSCONFDIR=etc
cmake --install "$build" >"$scratch/install.log" || { cat "$scratch/install.log"; fail "per-user install"; }
outside="$(grep -v "^$prefix/" "$build/install_manifest.txt" || true)"
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
registry="$prefix/etc/korvanel/registry.reg"
[ -f "$registry" ] || fail "no $registry"
[ -x "$prefix/bin/korvanel" ] || fail "no command $prefix/bin/korvanel"

# The System Info button starts the program named in the installed registry file.
marker="$scratch/sysinfo-started"
printf '#!/bin/sh\ntouch "%s"\n' "$marker" >"$scratch/sysinfo"
chmod +x "$scratch/sysinfo"
printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\n"PATH"="%s"\n' \
    "$scratch/sysinfo" >>"$registry"

# Every frame that the program plays lands in a file.
raw="$scratch/played.raw"
cat >"$scratch/asound.conf" <<EOF
pcm.!default {
    type file
    slave.pcm { type null }
    file "$raw"
    format "raw"
}
EOF

source "$(dirname "$0")/e2e/xsession.sh"
# xsession.sh has its own exit trap; keep ours too.
trap 'kv_cleanup; rm -rf "$scratch"' EXIT
unset KORVANEL_REGISTRY
export HOME="$home" XDG_DATA_HOME="$home/.local/share" ALSA_CONFIG_PATH="$scratch/asound.conf"

"$prefix/bin/korvanel" >"$scratch/korvanel.log" 2>&1 &
pid=$!
window="$(kv_wait_window Korvanel)" || { cat "$scratch/korvanel.log"; fail "no window"; }
sleep 1
# Docks match the window to the desktop file by its class.
wm_class="$(grep '^StartupWMClass=' "$prefix/share/applications/io.korvanel.Korvanel.desktop" | cut -d= -f2)"
xprop -id "$window" WM_CLASS | grep -q "\"$wm_class\"\$" \
    || fail "WM_CLASS is $(xprop -id "$window" WM_CLASS), the desktop file says $wm_class"
xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+o
dialog="$(kv_wait_window Open)" || fail "no Open dialog"
xdotool windowactivate --sync "$dialog" key Escape
sleep 0.5

# What was played is the installed Sound.wav's data, which begin 8 bytes after "data".
wav="$prefix/share/korvanel/Sound.wav"
offset="$(grep -obUa data "$wav" | head -n 1 | cut -d: -f1)"
tail -c +$((offset + 9)) "$wav" | cmp -s - "$raw" || fail "the Open command did not play the installed Sound.wav"

xdotool windowactivate --sync "$window" key --clearmodifiers F1
about="$(kv_wait_window "About Korvanel")" || fail "no About dialog"
xdotool windowactivate --sync "$about" key --clearmodifiers alt+s
for _ in $(seq 50); do [ -e "$marker" ] && break; sleep 0.1; done
[ -e "$marker" ] || fail "System Info did not start the program named in $registry"

xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+e
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "still running after Ctrl+E"; }
wait "$pid" || fail "exit status $?"
echo "per-user install as expected: the program found its sound and its registry file"

# On Wayland the app id is the desktop file's name.
command -v weston >/dev/null || { echo "SKIP: weston is not installed"; exit 77; }
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --socket=korvanel-wayland --idle-time=0 >"$scratch/weston.log" 2>&1 &
weston=$!
for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/korvanel-wayland" ] && break; sleep 0.1; done
WAYLAND_DISPLAY=korvanel-wayland QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
    "$prefix/bin/korvanel" >"$scratch/wayland.log" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q 'set_app_id' "$scratch/wayland.log" && break; sleep 0.1; done
kill "$pid" "$weston" 2>/dev/null || true
wait "$pid" "$weston" 2>/dev/null || true
app_id="$(grep -o 'set_app_id("[^"]*")' "$scratch/wayland.log" | head -n 1)"
[ "$app_id" = 'set_app_id("io.korvanel.Korvanel")' ] || fail "the Wayland app id is ${app_id:-not set}"
echo "the Wayland app id is the desktop file's name"
