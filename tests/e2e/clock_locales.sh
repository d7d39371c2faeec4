#!/usr/bin/env bash
# The clock follows the user's LC_TIME, and its whole text fits the visible strip on one line:
# the 12-hour en_US time with its AM/PM as well as the shorter de_DE one.
set -euo pipefail
korvanel="$1"
source "$(dirname "$0")/xsession.sh"

failed=0
widths=()
# LOCALE MIN_WIDTH MAX_WIDTH: the text's ink, in pixels across.
for run in "en_US.UTF-8 110 125" "de_DE.UTF-8 92 112"; do
    read -r locale min max <<<"$run"
    locale -a | grep -qix "${locale/UTF-8/utf8}" || { echo "FAIL: $locale is not installed (locale-gen)"; failed=1; continue; }
    kv_start env -u LC_ALL LANG=C.UTF-8 LC_TIME="$locale" "$korvanel"
    sleep 1.5
    import -window root "$KV_WORK/clock.png"
    kv_panel_origin "$KV_WORK/clock.png" || { echo "FAIL: no black surface"; exit 1; }
    # The label's visible part: 127 by 15 pixels, 2 pixels into the clock at 207, 339.
    read -r x y w h < <(kv_ink "$KV_WORK/clock.png" $((KV_PANEL_LEFT + 209)) $((KV_PANEL_TOP + 341)) 127 15)
    echo "$locale: ink at $x,$y, $w by $h"
    centre2=$((2 * x + w))
    if [ "$w" -lt "$min" ] || [ "$w" -gt "$max" ]; then
        echo "FAIL: $locale: the text is $w pixels across, expected $min to $max"; failed=1
    elif [ $((x + w)) -ge 127 ]; then
        echo "FAIL: $locale: the text is cut at the right"; failed=1
    elif [ "$centre2" -lt 125 ] || [ "$centre2" -gt 133 ]; then
        echo "FAIL: $locale: the text is not centred in the label"; failed=1
    fi
    widths+=("$w")
    xdotool windowactivate --sync "$KV_WINDOW" key --clearmodifiers ctrl+e
    kv_wait_exit "$KV_PID" || { echo "FAIL: $locale: exit status $?"; failed=1; }
    kv_wait_gone "$KV_WINDOW" || true
done
# The same moment in both: the en_US line is the wider by its " AM" or " PM" (about 19 pixels),
# not cut or wrapped off.
if [ "${#widths[@]}" -eq 2 ] && [ $((widths[0] - widths[1])) -lt 14 ]; then
    echo "FAIL: the en_US text is not wider by its AM/PM: ${widths[*]}"; failed=1
fi
[ "$failed" -eq 0 ] && echo "the clock's text fits its line in both locales"
exit "$failed"
