#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it (demo mode when no accessory is attached).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
exec build/release/qelt "$@"
