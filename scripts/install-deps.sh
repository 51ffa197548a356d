#!/usr/bin/env bash
# Installs every Debian package Qelt needs to build, test and run.
# Idempotent: when everything is present it prints nothing and changes nothing.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config
    # libraries the program links
    libusb-1.0-0-dev zlib1g-dev libminizip-dev libpng-dev libjpeg-dev libtiff-dev libwebp-dev
    libxxhash-dev libfreetype-dev libfontconfig-dev libglfw3-dev libtinyxml2-dev uthash-dev
    libpolyclipping-dev libchipmunk-dev libbullet-dev librecast-dev glslang-dev glslang-tools
    # OpenGL through Mesa, and a virtual X server for headless runs
    libgl-dev libegl-dev libgl1-mesa-dri mesa-utils-bin xvfb xauth
    # the end-to-end tests read the window back and close it through the X server
    libx11-dev xdotool
    # bundled font; a comma-decimal locale so tests prove number text ignores the user's locale
    fonts-roboto locales
    # the fonts the tests see besides Roboto: stand-ins by design, missing glyphs, a face with a kerning table
    fonts-dejavu-core
    # tests and benchmarks (python3 checks the pictures the scripts draw)
    libgtest-dev libgmock-dev libbenchmark-dev python3
    # the sanitizer builds and the libFuzzer targets, built with clang and linked with lld (scripts/fuzz.sh; CI
    # replays the targets' kept inputs)
    clang libclang-rt-14-dev lld
    # the sanitizer build loads a check of its own into clang (cmake/argument-order), built against clang's headers
    libclang-14-dev llvm-14-dev
    # the reference the FFT benchmark measures against (linked into that benchmark only)
    libfftw3-dev
)

# One query for the whole list: a second start of scripts/run.sh should not wait for a dpkg-query per package.
# Packages dpkg has never heard of are not printed (and make it exit non-zero), so they count as missing too.
declare -A installed=()
while read -r name status; do
    if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
