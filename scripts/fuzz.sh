#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one. Usage: scripts/fuzz.sh <name> [seconds] [corpus dir]
set -euo pipefail
cd "$(dirname "$0")/.."
name="${1:?usage: scripts/fuzz.sh <name> [seconds] [corpus dir]}"
seconds="${2:-300}"
corpus="${3:-build/fuzz-corpus/$name}"
scripts/install-deps.sh
for p in clang libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="${missing:-} $p"
done
if [ -n "${missing:-}" ]; then
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" \
    -DQELT_FUZZ=ON -DQELT_BUILD_TESTS=OFF -DQELT_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz --target "qelt_fuzz_${name}"
mkdir -p "$corpus"
exec "build/fuzz/tests/fuzz/qelt_fuzz_${name}" -max_total_time="$seconds" "$corpus"
