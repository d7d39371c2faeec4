#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the program's pictures and sounds in resources/ (or the folder given as $1).
# Needs ImageMagick 6 (convert, identify), sox, and the fonts of fonts-dejavu-core and
# fonts-urw-base35. Every output is made from fixed numbers and a fixed noise seed, with
# metadata stripped, so a second run with the same tools gives the same bytes.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$here/resources"}
mkdir -p "$out"
out=$(cd "$out" && pwd)

for tool in convert identify sox; do
    command -v "$tool" >/dev/null || { echo "make_resources: $tool is missing" >&2; exit 1; }
done

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

SANS=DejaVu-Sans
SANS_BOLD=DejaVu-Sans-Bold
SERIF_BOLD=P052-Bold
PNG_OPTS=(-strip -define png:exclude-chunk=date,time)

# ---------------------------------------------------------------------------------------------
# skin.bmp, 543 x 397: a brushed-grey monitor on its stand, on black. The program lays its own
# controls over it, so the skin leaves room for them (pixels from the skin's top left):
#   viewing area 72,27 393x281 and scroll bars 462,27 10x281 / 72,306 392x9: inside the glass
#   Exit 438,318 65x19 and Open 438,336 65x20: on the chin at the lower right
#   clock 207,339 129x17: in the recessed strip of the stand's front plate
W=543
H=397

mask() { # name draw-arguments... -> white shape on black
    local name=$1
    shift
    convert -size ${W}x${H} xc:black -fill white "$@" "$T/$name.png"
}
# Bevels come from a blurred shape run through -shade: raised parts lit from the upper left,
# sunken ones from the lower right. Flat areas shade to 50% grey, which Overlay leaves alone.
raised() { convert "$T/$1.png" -blur 0x"$2" -shade 135x30 "$T/$1_sh.png"; }
sunken() { convert "$T/$1.png" -blur 0x"$2" -shade 315x30 "$T/$1_sh.png"; }
metalPart() { # out shape brightness
    convert \( "$T/metal.png" -modulate "$3" \) "$T/$2_sh.png" -compose Overlay -composite \
        "$T/$2.png" -alpha off -compose CopyOpacity -composite "$T/$1.png"
}

# Brushed metal: grey noise smeared sideways over a soft fall of light from the top.
convert -size ${W}x${H} xc:gray50 -seed 11 -attenuate 0.6 +noise Gaussian -colorspace Gray \
    -motion-blur 0x24+0 -level 35%,65% "$T/brush.png"
convert -size ${W}x${H} gradient:'#b0b3b8'-'#74777c' "$T/brush.png" \
    -compose SoftLight -composite "$T/metal.png"

mask bezel -draw "roundrectangle 28,3 517,366 14,14"
mask stand -draw "polygon 232,366 311,366 321,382 222,382" -draw "roundrectangle 138,380 405,393 6,6"
mask plate -draw "roundrectangle 186,322 357,372 7,7"
mask screen -draw "roundrectangle 64,19 479,315 3,3"
mask strip -draw "roundrectangle 202,334 340,360 3,3"
mask keys -draw "rectangle 439,320 504,358"
raised bezel 2.5
raised stand 2
raised plate 1.5
sunken screen 1.2
sunken strip 1
metalPart p_stand stand 96
metalPart p_bezel bezel 100
metalPart p_plate plate 93

# The glass: near black, a faint sheen from the upper left, an inner shadow along its edge.
convert -size ${W}x${H} gradient:'#262a30'-'#0d0f12' \
    \( -size ${W}x${H} xc:black -fill white -draw "polygon 64,19 300,19 64,200" \
       -blur 0x40 -evaluate multiply 0.10 \) -compose Plus -composite \
    \( -size ${W}x${H} xc:black \) \( "$T/screen.png" -negate -blur 0x3 -evaluate multiply 0.7 \) \
    -compose Over -composite \
    "$T/screen.png" -alpha off -compose CopyOpacity -composite "$T/p_screen.png"
convert -size ${W}x${H} xc:'#16181b' \
    \( -size ${W}x${H} xc:black \) \( "$T/strip.png" -negate -blur 0x2 -evaluate multiply 0.8 \) \
    -compose Over -composite \
    "$T/strip.png" -alpha off -compose CopyOpacity -composite "$T/p_strip.png"

convert -size ${W}x${H} xc:black \
    "$T/p_stand.png" -compose Over -composite \
    "$T/p_bezel.png" -compose Over -composite \
    "$T/p_plate.png" -compose Over -composite \
    "$T/p_screen.png" -compose Over -composite \
    "$T/strip_sh.png" -compose Overlay -composite \
    "$T/p_strip.png" -compose Over -composite \
    \( -size ${W}x${H} xc:black \) \( "$T/keys.png" -blur 0x2 -evaluate multiply 0.55 \) \
    -compose Over -composite \
    -font "$SANS_BOLD" -pointsize 8 -kerning 2 \
    -fill '#c8cbd0' -annotate +71+346 'KORVANEL' \
    -fill '#4a4d52' -annotate +70+345 'KORVANEL' \
    -fill '#3b3e42' -draw "circle 52,342 57,342" \
    -fill '#0c3a12' -draw "circle 52,342 55.5,342" \
    -fill '#2ee04a' -draw "circle 52,342 54.5,342" \
    -fill '#b6ffc0' -draw "point 51,341" \
    -alpha off -type TrueColor -strip "BMP3:$out/skin.bmp"

# ---------------------------------------------------------------------------------------------
# splash.jpg, 392 x 281: dusk over three ridges with the title. The viewing area shows only
# 389 x 277 of it, so the titles are placed within that part.
ridge() { # base, then three amplitude/frequency pairs -> a polygon across the picture
    awk -v b="$1" -v a1="$2" -v f1="$3" -v a2="$4" -v f2="$5" -v a3="$6" -v f3="$7" 'BEGIN {
        s = "0,281"
        for (x = 0; x <= 392; x += 2) {
            y = b + a1 * sin(x * f1 + 0.7) + a2 * sin(x * f2 + 2.1) + a3 * sin(x * f3 + 4.0)
            s = s sprintf(" %d,%.1f", x, y)
        }
        print s " 392,281" }'
}
stars=$(awk 'BEGIN { r = 12345
    for (i = 0; i < 40; i++) {
        r = (r * 1103515245 + 12345) % 2147483648; x = r % 392
        r = (r * 1103515245 + 12345) % 2147483648; y = r % 90
        printf "point %d,%d ", x, y } }')
convert -size 392x200 gradient:'#0f1836'-'#f0a468' -background '#f0a468' -extent 392x281 \
    -fill '#ffffff50' -draw "$stars" \
    \( -size 392x281 xc:none -fill '#ffd9a0' -draw "circle 300,160 300,122" -blur 0x22 \) \
    -compose Screen -composite \
    \( -size 392x281 xc:none -fill '#fff1d6' -draw "circle 300,160 300,147" \) -compose Over -composite \
    -fill '#7b6e93' -draw "polygon $(ridge 178 14 0.017 7 0.051 3 0.13)" \
    -fill '#4b4468' -draw "polygon $(ridge 203 11 0.023 6 0.067 2.5 0.16)" \
    -fill '#241f38' -draw "polygon $(ridge 232 9 0.012 5 0.041 2 0.19)" \
    "$T/scene.png"
convert -size 389x277 xc:none -gravity north \
    -font "$SERIF_BOLD" -pointsize 46 -fill '#00000080' -annotate +2+50 'Korvanel' -blur 0x2 \
    -fill '#fdf6ea' -annotate +0+48 'Korvanel' \
    -font "$SANS" -pointsize 12 -kerning 3 -fill '#f3e6d6' -annotate +0+108 'picture viewer' \
    -fill '#f3e6d6a0' -draw "line 130,102 259,102" \
    "$T/titles.png"
convert "$T/scene.png" "$T/titles.png" -geometry +0+0 -compose Over -composite -alpha off \
    -strip -interlace none -quality 90 -sampling-factor 4:2:0 "$out/splash.jpg"

# ---------------------------------------------------------------------------------------------
# open.gif and exit.gif, 67 x 16: dark button faces with a one-pixel bevel.
buttonFace() { # text file
    convert -size 67x16 gradient:'#42464d'-'#222529' \
        -fill none -stroke '#6f747c' -draw "line 0,0 66,0" -draw "line 0,0 0,15" \
        -stroke '#101214' -draw "line 0,15 66,15" -draw "line 66,0 66,15" \
        -stroke none -font "$SANS_BOLD" -pointsize 9 -gravity center \
        -fill '#0e1012' -annotate +0+1 "$1" -fill '#e9ebee' -annotate +0+0 "$1" \
        -alpha off -strip -colors 256 "$out/$2"
}
buttonFace Open open.gif
buttonFace Exit exit.gif

# logo.gif, 49 x 49: a lens on a dark tile; opaque, 256-colour palette.
convert -size 49x49 radial-gradient:'#2c4a72'-'#0d1626' \
    \( -size 49x49 xc:none -fill '#9aa3ad' -draw "circle 24,24 24,4" \) -compose Over -composite \
    \( -size 49x49 xc:none -fill '#3a4048' -draw "circle 24,24 24,7" \) -compose Over -composite \
    \( -size 33x33 radial-gradient:'#4fc3d9'-'#0b2f4f' -background none -extent 49x49-8-8 \
       \( -size 49x49 xc:black -fill white -draw "circle 24,24 24,8.5" \) \
       -alpha off -compose CopyOpacity -composite \) -compose Over -composite \
    \( -size 49x49 xc:none -fill '#06121e' -draw "circle 24,24 24,17" \) -compose Over -composite \
    \( -size 49x49 xc:none -fill '#ffffffc0' -draw "ellipse 18,17 4,2.5 0,360" \
       -fill '#ffffff70' -draw "circle 30,30 30,28.8" \) -compose Over -composite \
    -alpha off -strip -colors 256 "$out/logo.gif"

# ---------------------------------------------------------------------------------------------
# The application icon: a monitor showing a picture, drawn at 256 and scaled to each size.
convert -size 256x256 xc:none \
    -fill '#00000040' -draw "ellipse 128,232 84,10 0,360" \
    -fill '#7d8289' -draw "polygon 108,190 148,190 156,222 100,222" \
    -fill '#9ea3aa' -draw "roundrectangle 60,214 196,234 8,8" \
    -fill '#5d6268' -draw "roundrectangle 14,30 242,196 18,18" \
    -fill '#c3c7cc' -draw "roundrectangle 16,32 240,193 16,16" \
    -fill '#a3a8ae' -draw "roundrectangle 20,36 238,193 14,14" \
    \( -size 196x132 gradient:'#1d3466'-'#f2a766' \
       -fill '#fff2d2' -draw "circle 140,64 140,50" \
       -fill '#6f6590' -draw "polygon 0,132 0,84 34,60 70,88 104,56 150,96 196,70 196,132" \
       -fill '#2d2846' -draw "polygon 0,132 0,106 50,86 96,110 140,90 196,108 196,132" \) \
    -geometry +30+46 -compose Over -composite \
    -fill '#34e25a' -draw "circle 34,182 34,177" \
    "$T/icon256.png"
for size in 16 24 32 48 64 128 256; do
    convert "$T/icon256.png" -filter Lanczos -resize ${size}x${size} -depth 8 "${PNG_OPTS[@]}" \
        "$out/korvanel-$size.png"
done
cp "$out/korvanel-32.png" "$out/korvanel.png"
# The .ico keeps 8 bits a pixel; its mask is all or nothing, so the alpha is cut at one half.
convert "$out/korvanel-32.png" -channel A -threshold 50% +channel -colors 256 -strip \
    "ICO:$out/korvanel.ico"

# ---------------------------------------------------------------------------------------------
# Sound.wav (about 0.3 s, rising) and Exit.wav (about 0.6 s, falling): soft two-tone chimes.
# -R keeps sox repeatable and -D leaves out dither, so the samples do not change between runs.
tone() { # file frequency length delay
    local fadeOut
    fadeOut=$(awk -v d="$3" 'BEGIN { printf "%.3f", d - 0.006 }')
    sox -R -D -n -r 44100 -c 1 -b 16 "$T/p1.wav" synth "$3" sine "$2" fade l 0.006 "$3" "$fadeOut"
    sox -R -D -n -r 44100 -c 1 -b 16 "$T/p2.wav" synth "$3" sine "$(awk -v f="$2" 'BEGIN { print 2 * f }')" \
        fade l 0.004 "$3" "$fadeOut" vol 0.25
    sox -R -D -m "$T/p1.wav" "$T/p2.wav" "$1" pad "$4"
}
chime() { # out total-length first-frequency second-frequency
    local half
    half=$(awk -v t="$2" 'BEGIN { printf "%.3f", t * 0.7 }')
    tone "$T/a.wav" "$3" "$half" 0
    tone "$T/b.wav" "$4" "$half" "$(awk -v t="$2" -v h="$half" 'BEGIN { printf "%.3f", t - h }')"
    sox -R -D -m "$T/a.wav" "$T/b.wav" -r 44100 -c 1 -b 16 -e signed-integer "$T/mix.wav" \
        trim 0 "$2" gain -n -6
    sox -R -D "$T/mix.wav" -t wavpcm "$out/$1"
}
chime Sound.wav 0.3 784 1046.5
chime Exit.wav 0.6 1046.5 659.25

echo "make_resources: wrote skin.bmp splash.jpg open.gif exit.gif logo.gif korvanel.ico" \
    "korvanel.png korvanel-16/24/32/48/64/128/256.png Sound.wav Exit.wav to $out"
