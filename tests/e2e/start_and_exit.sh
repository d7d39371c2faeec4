#!/usr/bin/env bash
# The viewer starts maximized on black with the panel centred and the splash in the viewing
# area, and Ctrl+E ends it with status 0.
set -euo pipefail
korvanel="$1"
splash="$2"
source "$(dirname "$0")/xsession.sh"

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

# The panel (543 by 397) centred in the inner area: find its top-left by the first lit pixels.
# Half pixels round up, as the toolkit places controls.
expected_left=$(( (width - 543 + 1) / 2 ))
expected_top=$(( inner_top + (height - inner_top - 397 + 1) / 2 ))
mid_column="$(convert "$KV_WORK/screen.png" -crop 1x${height}+$((width / 2))+0 -depth 8 txt:- | tail -n +2)"
panel_top=""
while read -r line; do
    y="${line#*,}"; y="${y%%:*}"
    [ "$y" -le "$inner_top" ] && continue
    case "$line" in
    *"#000000"*) ;;
    *) panel_top="$y"; break ;;
    esac
done <<<"$mid_column"
echo "inner top $inner_top, panel top $panel_top (expected $expected_top)"
[ -n "$panel_top" ] && [ "$panel_top" -ge "$expected_top" ] && [ $(( panel_top - expected_top )) -le 12 ] \
    || { echo "FAIL: panel not centred vertically"; exit 1; }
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
