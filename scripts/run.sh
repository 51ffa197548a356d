#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it (demo mode when no accessory is attached).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
if [ -x build/release/qelt ]; then
    exec build/release/qelt "$@"
fi
echo "Everything is built; the application itself is not assembled yet, so there is nothing to start."
