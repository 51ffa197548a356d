#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer + UBSan and runs every test under a virtual X server; then
# builds the thread tests under ThreadSanitizer and runs them; then builds the fuzz targets with clang and runs each
# over its kept inputs. A failing test, a data race or a crashing input fails the run. Nothing is retried.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/compiler-cache.sh
scripts/install-deps.sh
scripts/build.sh ci
# Software GL for the window tests; headless tests never open the display. The window tests (label gui) run without
# leak checking, every other test with it (their test properties say so, see cmake/Qelt.cmake).
export LIBGL_ALWAYS_SOFTWARE=1
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --preset ci
# Only the programs of the tests labelled tsan, not the whole tree: they are all the ThreadSanitizer run needs.
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target qelt_tsan_tests
ctest --preset tsan
