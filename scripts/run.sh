#!/usr/bin/env bash
# Builds the demo and its content, then plays it from the runnable folder build/run/.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
bash scripts/setup.sh
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$ROOT/build" -j "${LV_JOBS:-$(nproc)}"
cd "$ROOT/build/run"
exec ./lumivane
