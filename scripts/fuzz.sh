#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) and runs them.
#
#   scripts/fuzz.sh <name> [seconds] [corpus dir] [libFuzzer flags...]
#       Fuzzes one target (qelt_fuzz_<name>) for the given time (default 300 s), growing the corpus dir (default
#       build/fuzz-corpus/<name>) from the kept inputs in tests/fuzz/corpus/<name>. Arguments that start with "-" go
#       to libFuzzer as they stand, e.g. -max_len=4096 -jobs=2.
#   scripts/fuzz.sh --replay
#       Builds every target and runs each over its kept inputs, then a short fuzzing run from them; CI runs this, so
#       a target that stops compiling or an input that crashes again fails the run. Findings land in
#       <build dir>/findings.
#
# Every run and the replay give each input 2 s, 1 GB of memory (as the address sanitizer counts it, with its own
# bookkeeping) and no single allocation above 512 MB, far above what an ordinary input of any target takes, so an
# input that costs too much is a finding like a crash. Inputs may be up to 16 KB long: texts above libFuzzer's usual
# 4 KB reach the paths whose cost grows with the text. Flags given on the command line take precedence.
#
# The clang build goes to build/fuzz, or to the folder QELT_FUZZ_BUILD_DIR names. The ordinary test build replays
# the kept inputs too, without clang (ctest -L fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/compiler-cache.sh

usage="usage: scripts/fuzz.sh <name> [seconds] [corpus dir] [libFuzzer flags...] | --replay"
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }

scripts/install-deps.sh
build="${QELT_FUZZ_BUILD_DIR:-build/fuzz}"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g" \
    "-DCMAKE_C_FLAGS_DEBUG=-O1 -g" -DQELT_FUZZ=ON -DQELT_BUILD_TESTS=OFF -DQELT_BUILD_BENCH=OFF >/dev/null
kept=tests/fuzz/corpus
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
limits=(-timeout=2 -rss_limit_mb=1024 -malloc_limit_mb=512 -max_len=16384)

if [ "$1" = "--replay" ]; then
    # Only the fuzz programs and the libraries they link, not the application.
    cmake --build "$build" --target qelt_fuzz_targets
    findings="$build/findings"
    mkdir -p "$findings"
    status=0
    for program in "$build"/tests/fuzz/qelt_fuzz_*; do
        name="${program##*/qelt_fuzz_}"
        scratch="$(mktemp -d)"
        inputs=()
        count=0
        if [ -d "$kept/$name" ]; then
            inputs+=("$kept/$name")
            count=$(find "$kept/$name" -type f | wc -l)
        fi
        started=$SECONDS
        # The first folder takes what the short run finds; the kept inputs are only read. A fixed seed makes the
        # short run the same on every machine, so CI fails only on an input that crashes every time.
        if "$program" "${limits[@]}" -seed=1 -runs=2000 -max_total_time=10 -artifact_prefix="$findings/$name-" \
            "$scratch" "${inputs[@]}" >"$findings/$name.log" 2>&1; then
            echo "fuzz $name: $count kept inputs and a short run passed in $((SECONDS - started)) s"
        else
            echo "fuzz $name: FAILED ($findings/$name.log)"
            tail -n 40 "$findings/$name.log"
            status=1
        fi
        rm -rf "$scratch"
    done
    exit $status
fi

name="$1"
shift
seconds=300
corpus="build/fuzz-corpus/$name"
positional=0
flags=()
for argument in "$@"; do
    if [[ "$argument" == -* ]]; then
        flags+=("$argument")
    elif [ $positional -eq 0 ]; then
        seconds="$argument"; positional=1
    elif [ $positional -eq 1 ]; then
        corpus="$argument"; positional=2
    else
        echo "$usage" >&2; exit 2
    fi
done
cmake --build "$build" --target "qelt_fuzz_${name}"
mkdir -p "$corpus"
inputs=("$corpus")
[ -d "$kept/$name" ] && inputs+=("$kept/$name")
exec "$build/tests/fuzz/qelt_fuzz_${name}" "${limits[@]}" -max_total_time="$seconds" "${flags[@]}" "${inputs[@]}"
