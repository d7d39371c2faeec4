#!/usr/bin/env bash
# The viewer starts maximized on black with the panel centred and the splash in the viewing
# area, and Ctrl+E ends it with status 0.
set -euo pipefail
korvanel="$1"
splash="$2"
skin="$(dirname "$splash")/skin.bmp"
source "$(dirname "$0")/xsession.sh"
command -v xsetroot >/dev/null || { echo "SKIP: xsetroot is not installed"; exit 77; }

# Xvfb's root window is black too: colour it, so that black on the screen is the viewer's.
root_colour="48,80,160"
xsetroot -solid "rgb:30/50/a0"
import -window root "$KV_WORK/root.png"
[ "$(kv_pixel "$KV_WORK/root.png" 5 400)" = "$root_colour" ] || { echo "FAIL: the root window keeps no colour"; exit 1; }

"$korvanel" >"$KV_WORK/korvanel.log" 2>&1 &
pid=$!
window="$(kv_wait_window Korvanel)" || { echo "FAIL: no window"; cat "$KV_WORK/korvanel.log"; exit 1; }
sleep 1.5
import -window root "$KV_WORK/screen.png"

width=1280
height=800
# The inner area starts below the menu bar: the first black row in the middle column.
column="$(convert "$KV_WORK/screen.png" -crop 1x${height}+0+0 -depth 8 txt:- | tail -n +2)"
inner_top=""
while read -r line; do
    y="${line#*,}"; y="${y%%:*}"
    case "$line" in
    *"#000000"*) inner_top="$y"; break ;;
    esac
done <<<"$column"
[ -n "$inner_top" ] || { echo "FAIL: no black surface"; exit 1; }

# The panel (543 by 397) centred in the inner area. Half pixels round up, as the toolkit places
# controls. The skin's left columns and top rows lie where nothing covers them: they must be on
# the screen exactly there (one pixel off gives hundreds of differing pixels).
expected_left=$(( (width - 543 + 1) / 2 ))
expected_top=$(( inner_top + (height - inner_top - 397 + 1) / 2 ))
echo "inner top $inner_top, panel expected at $expected_left,$expected_top"
for strip in 60x397+0+0 543x20+0+0; do
    size="${strip%%+*}"
    convert "$KV_WORK/screen.png" -crop "$size+$expected_left+$expected_top" +repage "$KV_WORK/panel.png"
    convert "$skin" -crop "$strip" +repage "$KV_WORK/skin.png"
    different="$(compare -metric AE -fuzz 6% "$KV_WORK/panel.png" "$KV_WORK/skin.png" null: 2>&1 || true)"
    echo "skin strip $size: $different pixels differ"
    [ "${different%%.*}" -lt 20 ] || { echo "FAIL: the panel is not centred"; exit 1; }
done
[ "$(kv_pixel "$KV_WORK/screen.png" 5 $((inner_top + 5)))" = "0,0,0" ] || { echo "FAIL: surface is not black"; exit 1; }
[ "$(kv_pixel "$KV_WORK/screen.png" $((width - 5)) $((height - 5)))" = "0,0,0" ] || { echo "FAIL: surface is not black"; exit 1; }

# The viewing area's inside shows the splash from its top-left corner.
convert "$KV_WORK/screen.png" -crop 389x277+$((expected_left + 74))+$((expected_top + 29)) +repage "$KV_WORK/area.png"
convert "$splash" -crop 389x277+0+0 +repage "$KV_WORK/splash.png"
different="$(compare -metric AE -fuzz 6% "$KV_WORK/area.png" "$KV_WORK/splash.png" null: 2>&1 || true)"
echo "pixels differing from the splash: $different"
[ "${different%%.*}" -lt 400 ] || { echo "FAIL: the viewing area does not show the splash"; exit 1; }

xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+e
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: still running after Ctrl+E"
    kill "$pid"
    exit 1
fi
wait "$pid"
status=$?
echo "exit status $status"
[ "$status" -eq 0 ]
