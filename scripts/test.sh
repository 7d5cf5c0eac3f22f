#!/usr/bin/env bash
# Builds everything and runs every test, from a fresh clone on a fresh machine:
#   1. installs missing Debian packages (scripts/setup.sh)
#   2. Release build in build/ (gcc, -Wall -Wextra), content included; runs all tests
#   3. browser build in build/web/ (scripts/web.sh; its libraries come from a cache in
#      ~/.cache/lumivane-web, built from Debian's source packages on a machine's first run) and
#      its tests in headless Chromium (tests/web/test_web.py; pictures and figures in build/web-test/)
#   4. sanitizer build in build/sanitize/ (clang, ASan+UBSan, libFuzzer); runs the unit tests
#      and each fuzz target for a few seconds on its seed corpus, then the fault sweep
#      (tests/sweep/: every content file spoiled in turn, the program and the capture tool
#      run on each; its table is written to build/sanitize/fault-sweep.md)
# Environment: LV_JOBS (parallel build jobs, default: number of cores),
#              LV_FUZZ_SECONDS (seconds per fuzz target, default 10),
#              LV_SKIP_WEB=1 skips stage 3, LV_SKIP_SANITIZE=1 stage 4 (for a quick local run).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${LV_JOBS:-$(nproc)}

echo "== setup"
bash scripts/setup.sh

echo "== release build (build/)"
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$ROOT/build" -j "$JOBS"

echo "== tests (release)"
ctest --test-dir "$ROOT/build" --output-on-failure -j "$JOBS" --timeout 900

if [ "${LV_SKIP_WEB:-0}" != "1" ]; then
  echo "== browser build (build/web/)"
  LV_SKIP_SETUP=1 bash scripts/web.sh
  echo "== browser tests (headless Chromium)"
  python3 tests/web/test_web.py --page "$ROOT/build/web" --run-dir "$ROOT/build/run" \
          --capture "$ROOT/build/bin/lumivane-capture" --out "$ROOT/build/web-test"
fi

if [ "${LV_SKIP_SANITIZE:-0}" != "1" ]; then
  echo "== sanitizer build (build/sanitize/: clang, ASan+UBSan, fuzz targets)"
  cmake -S "$ROOT" -B "$ROOT/build/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DLV_SANITIZE=ON -DLV_FUZZ=ON -DLV_BUILD_CONTENT=OFF -DLV_BUILD_BENCH=OFF \
        -DLV_FUZZ_SECONDS="${LV_FUZZ_SECONDS:-10}" -DLV_SWEEP_CONTENT="$ROOT/build/run" >/dev/null
  cmake --build "$ROOT/build/sanitize" -j "$JOBS"
  echo "== unit tests and fuzz smoke runs (sanitizer build)"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$ROOT/tests/sanitizer/lsan.supp" \
    ctest --test-dir "$ROOT/build/sanitize" --output-on-failure -j "$JOBS" -L 'unit|fuzz' --timeout 900
  echo "== fault sweep (sanitizer build of the program and the capture tool, content of build/run)"
  ctest --test-dir "$ROOT/build/sanitize" -L sweep -V
fi
echo "== all tests passed"
