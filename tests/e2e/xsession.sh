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
# KV_DISPLAYS: "first last" of the display numbers to try (90 140). Another session may take a
# free number at the same moment: the display is ours once its lock holds our server's id.
for n in $(seq ${KV_DISPLAYS:-90 140}); do
    { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
    Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$KV_WORK/xvfb.log" 2>&1 &
    KV_XVFB=$!
    for _ in $(seq 50); do
        kill -0 "$KV_XVFB" 2>/dev/null || break
        if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
            [ "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" = "$KV_XVFB" ] && display=":$n"
            break
        fi
        sleep 0.1
    done
    [ -n "$display" ] && break
    kill "$KV_XVFB" 2>/dev/null || true
    wait "$KV_XVFB" 2>/dev/null || true
done
[ -n "$display" ] || { echo "no free display"; rm -rf "$KV_WORK"; exit 1; }
export DISPLAY="$display"
export QT_QPA_PLATFORM=xcb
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

# kv_wait_gone ID: true once the window is no longer mapped (closed, unloaded or minimized).
kv_wait_gone() {
    for _ in $(seq 100); do
        xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable" || return 0
        sleep 0.1
    done
    return 1
}

# kv_wait_exit PID: the program's exit status once it has ended, or 124 after 10 s.
kv_wait_exit() {
    for _ in $(seq 100); do
        kill -0 "$1" 2>/dev/null || { wait "$1"; return $?; }
        sleep 0.1
    done
    kill "$1" 2>/dev/null || true
    return 124
}

# kv_panel_origin FILE: sets KV_PANEL_LEFT and KV_PANEL_TOP, the skin panel's top-left corner on
# a screenshot of the maximized viewer. Its inner area starts at the first black row below the
# menu bar; the panel is centred in it, half pixels rounded up as the toolkit places controls.
kv_panel_origin() {
    local column y line inner_top=""
    column="$(convert "$1" -crop 1x800+0+0 -depth 8 txt:- | tail -n +2)"
    while read -r line; do
        y="${line#*,}"; y="${y%%:*}"
        case "$line" in *"#000000"*) inner_top="$y"; break ;; esac
    done <<<"$column"
    [ -n "$inner_top" ] || return 1
    KV_PANEL_LEFT=$(( (1280 - 543 + 1) / 2 ))
    KV_PANEL_TOP=$(( inner_top + (800 - inner_top - 397 + 1) / 2 ))
}

# kv_ink FILE X Y W H: "left top width height" of the light pixels (white text on black) in
# that area of the file, relative to the area.
kv_ink() {
    convert "$1" -crop "$4x$5+$2+$3" +repage -colorspace Gray -threshold 40% -format '%@' info: 2>/dev/null \
        | sed 's/[x+]/ /g' | awk '{ print $3, $4, $1, $2 }'
}

# kv_start COMMAND...: starts the program (output in $KV_WORK/korvanel.log) and waits for its
# window; sets KV_PID and KV_WINDOW.
kv_start() {
    "$@" >"$KV_WORK/korvanel.log" 2>&1 &
    KV_PID=$!
    KV_WINDOW="$(kv_wait_window Korvanel)" || { echo "FAIL: no window"; cat "$KV_WORK/korvanel.log"; exit 1; }
    sleep 1
}

# kv_open FILE: Ctrl+O in the viewer, then the file's name typed into the Open dialog.
kv_open() {
    xdotool windowactivate --sync "$KV_WINDOW" key --clearmodifiers ctrl+o
    local dialog
    dialog="$(kv_wait_window Open)" || { echo "FAIL: no Open dialog"; exit 1; }
    sleep 0.5
    xdotool windowactivate --sync "$dialog" type --delay 5 "$1"
    xdotool key Return
    kv_wait_gone "$dialog" || { echo "FAIL: the Open dialog stays"; exit 1; }
    sleep 1
}

# kv_toggle_fit: Options > Fit To Screen, through the menu bar: a click on File, then the
# arrow key to the next menu, whose first item is that one.
kv_toggle_fit() {
    local info
    info="$(xwininfo -id "$KV_WINDOW")"
    xdotool mousemove $(($(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info") + 15)) \
        $(($(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info") + 8)) click 1
    sleep 0.4
    xdotool key Right
    sleep 0.4
    xdotool key Return
    sleep 0.4
}
