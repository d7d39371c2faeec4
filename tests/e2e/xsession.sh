#!/usr/bin/env bash
# A private X display with a window manager, as a desktop has one. Sourced by the end-to-end tests.
set -euo pipefail

for tool in Xvfb openbox xdotool convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

KV_WORK="$(mktemp -d)"
display=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        display=":$n"
        break
    fi
done
[ -n "$display" ] || { echo "no free display"; exit 1; }
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$KV_WORK/xvfb.log" 2>&1 &
KV_XVFB=$!
export DISPLAY="$display"
export QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done 2>/dev/null || true
sleep 0.5
openbox >"$KV_WORK/openbox.log" 2>&1 &
KV_WM=$!
sleep 1

kv_cleanup() {
    kill "$KV_WM" "$KV_XVFB" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$KV_WORK"
}
trap kv_cleanup EXIT

# kv_wait_window NAME: the window id once it is mapped.
kv_wait_window() {
    local id=""
    for _ in $(seq 100); do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)"
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# kv_pixel FILE X Y: the pixel as "r,g,b".
kv_pixel() {
    convert "$1" -format '%[fx:int(255*p{'"$2"','"$3"'}.r)],%[fx:int(255*p{'"$2"','"$3"'}.g)],%[fx:int(255*p{'"$2"','"$3"'}.b)]' info:
}
