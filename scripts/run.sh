#!/usr/bin/env bash
# Builds the demo and its content, then plays it from the runnable folder build/run/.
# On a machine without a display (neither DISPLAY nor WAYLAND_DISPLAY set) it says so and renders
# the demo into a video instead, build/output/lumivane.mp4 (1280x720, 30 fps, with the music),
# with lumivane-capture; arguments given to this script go to lumivane-capture then.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
bash scripts/setup.sh
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$ROOT/build" -j "${LV_JOBS:-$(nproc)}"
cd "$ROOT/build/run"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./lumivane
fi
OUT_DIR="$ROOT/build/output"
OUT="$OUT_DIR/lumivane.mp4"
mkdir -p "$OUT_DIR"
echo "run.sh: no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the demo is rendered"
echo "run.sh: into a video instead: $OUT (this takes a while without a GPU; Ctrl-C keeps what is done)"
status=0
./lumivane-capture --out "$OUT" "$@" || status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 130 ]; then
  echo "run.sh: the video is $OUT"
fi
exit "$status"
