#!/usr/bin/env bash
# A user opens a picture through the real Open dialog and sees it in the viewing area.
set -euo pipefail
korvanel="$1"
source "$(dirname "$0")/xsession.sh"

picture="$KV_WORK/stripes.bmp"
convert -size 300x200 xc:'rgb(200,30,40)' -fill 'rgb(20,160,60)' -draw 'rectangle 150,0 299,199' \
    -fill 'rgb(30,40,210)' -draw 'rectangle 0,100 149,199' -type TrueColor "BMP3:$picture"

"$korvanel" >"$KV_WORK/korvanel.log" 2>&1 &
pid=$!
window="$(kv_wait_window Korvanel)" || { echo "FAIL: no window"; exit 1; }
sleep 1
xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+o
dialog="$(kv_wait_window Open)" || { echo "FAIL: no Open dialog"; kill "$pid"; exit 1; }
sleep 0.5
xdotool windowactivate --sync "$dialog" type --delay 5 "$picture"
xdotool key Return
sleep 1.5
import -window root "$KV_WORK/screen.png"
xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+e
status=0
kv_wait_exit "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; exit 1; }

# The panel is centred; the viewing area's inside starts 74, 29 pixels into it.
column="$(convert "$KV_WORK/screen.png" -crop 1x800+0+0 -depth 8 txt:- | tail -n +2)"
inner_top=""
while read -r line; do
    y="${line#*,}"; y="${y%%:*}"
    case "$line" in *"#000000"*) inner_top="$y"; break ;; esac
done <<<"$column"
left=$(( (1280 - 543 + 1) / 2 + 74 ))
top=$(( inner_top + (800 - inner_top - 397 + 1) / 2 + 29 ))
expect() {
    local got
    got="$(kv_pixel "$KV_WORK/screen.png" $((left + $1)) $((top + $2)))"
    [ "$got" = "$3" ] || { echo "FAIL: pixel $1,$2 is $got, expected $3"; exit 1; }
}
expect 10 10 "200,30,40"
expect 200 50 "20,160,60"
expect 60 150 "30,40,210"
# Beyond the picture's right edge lies the viewing picture box's own background, not the picture.
[ "$(kv_pixel "$KV_WORK/screen.png" $((left + 320)) $((top + 50)))" != "20,160,60" ] || { echo "FAIL: picture too wide"; exit 1; }
echo "the opened picture is on show"
