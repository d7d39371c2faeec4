#!/usr/bin/env bash
# Shared by the two top-level commands: installs what is missing, then configures and builds.
set -euo pipefail

KORVANEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libasound2-dev libsndfile1-dev libjpeg62-turbo-dev zlib1g-dev libxcb1-dev
    qt6-wayland sound-theme-freedesktop
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core fonts-dejavu-extra fonts-symbola libgif-dev
)
TEST_PACKAGES=(
    xvfb xauth xdotool openbox x11-apps x11-utils imagemagick xclip poppler-utils libx11-dev
    clang libclang-rt-14-dev desktop-file-utils appstream weston libturbojpeg0-dev time locales
    libmagickcore-6.q16-6-extra x11-xserver-utils
)

install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The locales that the date-and-time tests compare.
TEST_LOCALES=(en_US de_DE en_GB fr_FR)
ensure_test_locales() {
    local have missing=()
    have="$(locale -a 2>/dev/null | tr 'A-Z' 'a-z')"
    for l in "${TEST_LOCALES[@]}"; do
        grep -qx "$(echo "$l" | tr 'A-Z' 'a-z').utf8" <<<"$have" || missing+=("$l")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    for l in "${missing[@]}"; do
        $sudo sed -i "s/^# *\($l.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    done
    $sudo locale-gen >/dev/null
}

# build DIR [cmake options...]
build() {
    local dir="$1"
    shift
    cmake -S "$KORVANEL_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
}
