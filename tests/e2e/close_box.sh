#!/usr/bin/env bash
# The viewer's close box with the About dialog open closes the viewer alone; the program runs
# on until OK closes the dialog, and then ends with status 0.
set -euo pipefail
korvanel="$1"
source "$(dirname "$0")/xsession.sh"

kv_start "$korvanel"
xdotool windowactivate --sync "$KV_WINDOW" key F1
about="$(kv_wait_window 'About Korvanel')" || { echo "FAIL: F1 shows no About dialog"; exit 1; }
sleep 0.5

# The close box is the last button of the window manager's title bar, above the window's
# top-right corner.
info="$(xwininfo -id "$KV_WINDOW")"
x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
width="$(sed -n 's/.*Width: *//p' <<<"$info")"
title="$(xprop -id "$KV_WINDOW" _NET_FRAME_EXTENTS | sed 's/.*= //' | cut -d, -f3 | tr -d ' ')"
xdotool mousemove $((x + width - title / 2 - 1)) $((y - title / 2)) click 1
kv_wait_gone "$KV_WINDOW" || { echo "FAIL: the close box left the viewer open"; exit 1; }
sleep 1
kill -0 "$KV_PID" 2>/dev/null || { echo "FAIL: the program ended with the About dialog open"; exit 1; }
xwininfo -id "$about" | grep -q IsViewable || { echo "FAIL: the About dialog closed with the viewer"; exit 1; }
echo "the close box closed the viewer alone"

xdotool mousemove --window "$about" 326 171 click 1
status=0
kv_wait_exit "$KV_PID" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: after OK: status $status"; exit 1; }
echo "OK on the dialog ended the program with status 0"
