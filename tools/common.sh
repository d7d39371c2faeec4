#!/usr/bin/env bash
# Shared by the two top-level commands: installs what is missing, then configures and builds.
set -euo pipefail

KORVANEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libasound2-dev libsndfile1-dev zlib1g-dev libxcb1-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core
)
TEST_PACKAGES=(
    xvfb xauth xdotool openbox x11-apps x11-utils imagemagick xclip poppler-utils libx11-dev
    clang libclang-rt-14-dev desktop-file-utils libjpeg62-turbo-dev libturbojpeg0-dev time locales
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
ensure_test_locales() {
    local have
    have="$(locale -a 2>/dev/null | tr 'A-Z' 'a-z')"
    case "$have" in *en_us.utf8*de_de.utf8*|*de_de.utf8*en_us.utf8*) return 0 ;; esac
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo sed -i 's/^# *\(en_US.UTF-8\|de_DE.UTF-8\)/\1/' /etc/locale.gen
    $sudo locale-gen >/dev/null
}

# build DIR [cmake options...]
build() {
    local dir="$1"
    shift
    cmake -S "$KORVANEL_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
}
