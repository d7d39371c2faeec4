#!/usr/bin/env bash
# At start the focus is on the skin panel, where Space does nothing; a click on the Exit button
# ends the program with status 0.
set -euo pipefail
korvanel="$1"
source "$(dirname "$0")/xsession.sh"

kv_start "$korvanel"
xdotool windowactivate --sync "$KV_WINDOW" key space
sleep 1.5
[ -z "$(xdotool search --onlyvisible --name '^Open$' || true)" ] || { echo "FAIL: Space at start opened the Open dialog"; exit 1; }
kill -0 "$KV_PID" || { echo "FAIL: Space at start ended the program"; exit 1; }
echo "Space at start does nothing"

import -window root "$KV_WORK/screen.png"
kv_panel_origin "$KV_WORK/screen.png" || { echo "FAIL: no black surface"; exit 1; }
# The Exit button: 65 by 19 pixels at 438, 318 on the panel.
xdotool mousemove $((KV_PANEL_LEFT + 438 + 32)) $((KV_PANEL_TOP + 318 + 9)) click 1
status=0
kv_wait_exit "$KV_PID" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the Exit button: status $status"; exit 1; }
kv_wait_gone "$KV_WINDOW" || { echo "FAIL: the window stays"; exit 1; }
echo "the Exit button ended the program with status 0"
