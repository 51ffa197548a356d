#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer + UBSan and runs every test under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh ci
# Software GL for the window tests; headless tests never open the display.
export LIBGL_ALWAYS_SOFTWARE=1
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset ci
