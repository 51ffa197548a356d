#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer + UBSan (clang) and runs every test, the fuzz targets' kept
# inputs among them (label fuzz), each window test on a virtual X server of its own (scripts/private-display.sh);
# meanwhile builds the thread tests under ThreadSanitizer, then runs them. A failing test, a data race or a crashing input fails the run. Nothing is retried.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/compiler-cache.sh
scripts/install-deps.sh
scripts/build.sh ci
# Software GL for the window tests; other tests have no display to open. The window tests (label gui) run without
# leak checking, every other test with it (their test properties say so, see cmake/Qelt.cmake).
export LIBGL_ALWAYS_SOFTWARE=1
# The ThreadSanitizer build (only the programs of the tests labelled tsan and what they link, not the whole tree)
# needs nothing from the run below, so it compiles beside it at the lowest priority, on the cores that the serial
# window and end-to-end tests leave idle; the tests keep their share of the processor.
cmake --preset tsan >/dev/null
tsan_log=build/tsan/build.log
nice -n 19 cmake --build --preset tsan --target qelt_tsan_tests >"$tsan_log" 2>&1 &
tsan_build=$!
trap 'kill "$tsan_build" 2>/dev/null || true' EXIT
env -u DISPLAY ctest --preset ci
if ! wait "$tsan_build"; then
    tail -n 60 "$tsan_log"
    exit 1
fi
trap - EXIT
ctest --preset tsan
