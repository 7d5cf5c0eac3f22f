#!/usr/bin/env bash
# Builds the browser version of the demo into build/web/: index.html, page.js, lumivane.js,
# lumivane.wasm and lumivane.data (the runnable folder's Data/ and Shaders/ packed for the page).
# Serve that folder with any static file server and open index.html in a browser with WebGL2
# (see the README, "Watch it in a browser").
#
#   1. installs missing Debian packages (scripts/setup.sh), emscripten among them
#   2. the library cache: the C/C++ libraries built to WebAssembly from Debian's source packages,
#      once per machine, in ~/.cache/lumivane-web (scripts/web_libs.sh; LV_WEB_CACHE moves it)
#   3. the content: the desktop build's runnable folder build/run/ (Data/, Shaders/), made or
#      brought up to date by the desktop build's content target
#   4. the program, with Debian's emscripten, in build/web-cmake/, written to build/web/
# Run again, it rebuilds only what changed. Environment: LV_JOBS, LV_WEB_CACHE, LV_SKIP_SETUP=1.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${LV_JOBS:-$(nproc)}
OUT="$ROOT/build/web"
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

say() { echo "web.sh: $*"; }
start=$(date +%s)

if [ "${LV_SKIP_SETUP:-0}" != "1" ]; then
  say "checking the Debian packages (scripts/setup.sh)"
  bash scripts/setup.sh
fi

bash scripts/web_libs.sh
PREFIX=$(bash scripts/web_libs.sh --print-prefix)

LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

say "content: the desktop build's runnable folder (build/run)"
if [ ! -f "$ROOT/build/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=Release "${LAUNCHER[@]}" >/dev/null
fi
cmake --build "$ROOT/build" --target lv_content -j "$JOBS" >/dev/null

say "configuring the browser build (build/web-cmake, emscripten $(cat /usr/share/emscripten/emscripten-version.txt 2>/dev/null | tr -d '"'))"
emcmake cmake -S "$ROOT" -B "$ROOT/build/web-cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CROSSCOMPILING_EMULATOR=node -DCMAKE_PREFIX_PATH="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
  -DLV_WEB_CONTENT="$ROOT/build/run" -DLV_WEB_OUT="$OUT" "${LAUNCHER[@]}" >"$ROOT/build/web-configure.log" 2>&1 || {
  tail -30 "$ROOT/build/web-configure.log" >&2
  echo "web.sh: error: configuring the browser build failed (log: build/web-configure.log)" >&2
  exit 1
}

say "building the program (WebAssembly) into build/web"
cmake --build "$ROOT/build/web-cmake" --target lumivane-page -j "$JOBS"

say "done in $(( $(date +%s) - start )) s; what the page downloads:"
total=0
for f in index.html page.js lumivane.js lumivane.wasm lumivane.data; do
  size=$(stat -c %s "$OUT/$f")
  total=$((total + size))
  printf '  %-14s %10d bytes\n' "$f" "$size"
done
printf '  %-14s %10d bytes\n' "total" "$total"
say "serve it with any static file server, e.g.: python3 -m http.server -d build/web 8000"
say "then open http://localhost:8000/ in a browser with WebGL2"
