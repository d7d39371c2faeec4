#!/usr/bin/env bash
# Pictures opened through the real Open dialog: one scaled into the viewing area in the Fit To
# Screen mode, and one at its own size scrolled, by the keyboard, to its last column.
set -euo pipefail
korvanel="$1"
source "$(dirname "$0")/xsession.sh"

# 600 by 300 in four colours: red, green / blue, white.
quarters="$KV_WORK/quarters.bmp"
convert -size 600x300 xc:'rgb(200,30,40)' -fill 'rgb(20,160,60)' -draw 'rectangle 300,0 599,149' \
    -fill 'rgb(30,40,210)' -draw 'rectangle 0,150 299,299' -fill 'rgb(250,250,250)' -draw 'rectangle 300,150 599,299' \
    -type TrueColor "BMP3:$quarters"
# 600 by 200, orange with its last four columns yellow.
wide="$KV_WORK/wide.bmp"
convert -size 600x200 xc:'rgb(230,120,20)' -fill 'rgb(240,230,30)' -draw 'rectangle 596,0 599,199' \
    -type TrueColor "BMP3:$wide"

kv_start "$korvanel"
import -window root "$KV_WORK/start.png"
kv_panel_origin "$KV_WORK/start.png" || { echo "FAIL: no black surface"; exit 1; }
# The inside of the viewing area, 389 by 277 pixels.
left=$((KV_PANEL_LEFT + 74))
top=$((KV_PANEL_TOP + 29))
failed=0
expect() { # FILE X Y COLOUR WHAT
    local got
    got="$(kv_pixel "$1" $((left + $2)) $((top + $3)))"
    [ "$got" = "$4" ] || { echo "FAIL: $5: pixel $2,$3 is $got, expected $4"; failed=1; }
}

# Fitted: the width fills the area's 389 pixels, the height follows (194.5 to 194); below it
# lies the box's black.
kv_toggle_fit
kv_open "$quarters"
import -window root "$KV_WORK/fitted.png"
expect "$KV_WORK/fitted.png" 10 10 "200,30,40" "fitted"
expect "$KV_WORK/fitted.png" 250 40 "20,160,60" "fitted"
expect "$KV_WORK/fitted.png" 100 150 "30,40,210" "fitted"
expect "$KV_WORK/fitted.png" 380 185 "250,250,250" "fitted"
expect "$KV_WORK/fitted.png" 100 250 "0,0,0" "fitted, below the picture"
expect "$KV_WORK/fitted.png" 386 250 "0,0,0" "fitted, below the picture"
[ "$failed" -eq 0 ] && echo "the picture is scaled into the area"

# At its own size, wider than the area: Tab goes from the panel to Exit, Open, the clock, the
# viewing area, the picture and the horizontal bar, and End takes the bar to its end. There
# the picture's last columns are on show, right of its body and with nothing of it beyond.
kv_toggle_fit
kv_open "$wide"
xdotool key --delay 80 Tab Tab Tab Tab Tab Tab End
sleep 1
import -window root "$KV_WORK/scrolled.png"
row="$(convert "$KV_WORK/scrolled.png" -crop 389x1+$left+$((top + 100)) +repage -depth 8 txt:- | tail -n +2 \
    | sed 's/^\([0-9]*\),.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2,\3,\4/')"
yellow="$(awk '$2 == "240,230,30" { print $1 }' <<<"$row" | xargs)"
if [ "$(wc -w <<<"$yellow")" -ne 4 ]; then
    echo "FAIL: scrolled: the last columns are not on show (yellow at: $yellow)"
    failed=1
else
    first="${yellow%% *}"
    expect "$KV_WORK/scrolled.png" 0 100 "230,120,20" "scrolled"
    expect "$KV_WORK/scrolled.png" $((first - 1)) 100 "230,120,20" "scrolled, before the last columns"
    [ "$first" -lt 389 ] && [ "$first" -ge 189 ] || { echo "FAIL: scrolled: the last columns at $first"; failed=1; }
    if [ "$first" -lt 385 ]; then
        beyond="$(kv_pixel "$KV_WORK/scrolled.png" $((left + first + 5)) $((top + 100)))"
        case "$beyond" in 230,120,20 | 240,230,30) echo "FAIL: scrolled: the picture goes on past its last column"; failed=1 ;; esac
    fi
fi
[ "$failed" -eq 0 ] && echo "the picture is scrolled to its last column"

xdotool windowactivate --sync "$KV_WINDOW" key --clearmodifiers ctrl+e
status=0
kv_wait_exit "$KV_PID" || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; exit 1; }
exit "$failed"
