#!/usr/bin/env bash
# Builds the benchmarks optimised and runs one of them. Usage: scripts/bench.sh <name> [benchmark flags]
set -euo pipefail
cd "$(dirname "$0")/.."
name="${1:?usage: scripts/bench.sh <name> [flags], e.g. scripts/bench.sh math}"
shift
scripts/install-deps.sh
scripts/build.sh bench >/dev/null
exec "build/bench/bench/qelt_bench_${name}" "$@"
