#!/usr/bin/env bash
# F1 shows the About dialog; a minimized dialog comes back to the front with the next F1;
# System Info starts the program that the registry file names; OK closes the dialog alone.
set -euo pipefail
korvanel="$1"
source "$(dirname "$0")/xsession.sh"

tool="$KV_WORK/sysinfo-tool"
printf '#!/bin/sh\necho started >>"%s"\n' "$KV_WORK/tool.log" >"$tool"
chmod +x "$tool"
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools\\MSINFO]\r\n"PATH"="%s"\r\n' "$tool" \
    >"$KV_WORK/registry.reg"
export KORVANEL_REGISTRY="$KV_WORK/registry.reg"

kv_start "$korvanel"
xdotool windowactivate --sync "$KV_WINDOW" key F1
about="$(kv_wait_window 'About Korvanel')" || { echo "FAIL: F1 shows no About dialog"; exit 1; }
sleep 0.5

# kv_in_front ID: true when the window is the active one and on top of the stacking order.
kv_in_front() {
    local stacking
    stacking="$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/, /\n/g')"
    [ "$(xdotool getactivewindow)" = "$1" ] && [ "$(printf '%d\n' $stacking | tail -n 1)" = "$1" ]
}

# Behind the viewer, the next F1 brings the same dialog to the front.
xdotool windowactivate --sync "$KV_WINDOW"
sleep 0.3
! kv_in_front "$about" || { echo "FAIL: the dialog stays in front of the active viewer"; exit 1; }
xdotool key F1
sleep 0.5
kv_in_front "$about" || { echo "FAIL: F1 leaves the dialog behind the viewer"; exit 1; }

# The window manager offers to minimize it although the dialog asks for no such button.
xdotool windowminimize --sync "$about"
kv_wait_gone "$about" || { echo "FAIL: the dialog did not minimize"; exit 1; }
xdotool windowactivate --sync "$KV_WINDOW" key F1
for _ in $(seq 30); do xwininfo -id "$about" | grep -q IsViewable && break; sleep 0.1; done
xwininfo -id "$about" | grep -q IsViewable || { echo "FAIL: F1 leaves the minimized dialog hidden"; exit 1; }
sleep 0.5
kv_in_front "$about" || { echo "FAIL: the restored dialog is not in front"; exit 1; }
[ "$(xdotool search --name '^About Korvanel$' | wc -l)" -eq 1 ] || { echo "FAIL: a second dialog"; exit 1; }
echo "a minimized dialog comes back to the front"

# System Info, by its access key: the tool starts, the dialog stays.
xdotool windowactivate --sync "$about" key --clearmodifiers alt+s
for _ in $(seq 50); do [ -s "$KV_WORK/tool.log" ] && break; sleep 0.1; done
[ "$(cat "$KV_WORK/tool.log" 2>/dev/null)" = "started" ] || { echo "FAIL: System Info did not start the tool"; exit 1; }
xwininfo -id "$about" | grep -q IsViewable || { echo "FAIL: System Info closed the dialog"; exit 1; }
[ -z "$(xdotool search --onlyvisible --name '^Korvanel$' | grep -v "^$KV_WINDOW\$" || true)" ] \
    || { echo "FAIL: a message box besides the tool"; exit 1; }
echo "System Info started the tool"

# OK, clicked: the dialog closes, the viewer runs on.
xdotool mousemove --window "$about" 326 171 click 1
kv_wait_gone "$about" || { echo "FAIL: OK left the dialog open"; exit 1; }
sleep 0.3
kill -0 "$KV_PID" || { echo "FAIL: OK ended the program"; exit 1; }
xdotool windowactivate --sync "$KV_WINDOW" key --clearmodifiers ctrl+e
status=0
kv_wait_exit "$KV_PID" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; exit 1; }
echo "OK closed the dialog; the viewer ended with status 0"
