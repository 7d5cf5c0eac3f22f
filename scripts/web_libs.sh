#!/usr/bin/env bash
# Builds the C/C++ libraries the browser build links (glslang, SPIRV-Cross,
# zlib, libpng, libogg, libvorbis, FFTW) to WebAssembly with Debian's emscripten, from Debian's
# own source packages, into a cache outside the clone:
#
#   ${LV_WEB_CACHE:-${XDG_CACHE_HOME:-~/.cache}/lumivane-web}/emscripten-<version>/
#       prefix/    include/ and lib/ of every library (what scripts/web.sh builds against)
#       src/       the unpacked source packages, build/ the build trees
#       apt/       the private apt configuration that fetched them (deb-src of bookworm main
#                  from the Debian registry this machine already uses)
#
# The machine's own apt configuration is never touched: apt-get runs with its own sources list,
# lists and archive folders under apt/. A library already in the cache (its stamp in prefix/)
# is neither fetched nor built again, so a second run does nothing and needs no network.
# Environment: LV_WEB_CACHE (cache root), LV_JOBS (parallel build jobs).
set -euo pipefail

JOBS=${LV_JOBS:-$(nproc)}
CACHE_ROOT=${LV_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumivane-web}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}  # emscripten's own node modules (acorn)

say() { echo "web-libs: $*"; }
die() { echo "web-libs: error: $*" >&2; exit 1; }

command -v emcc >/dev/null || die "emcc not found (Debian package 'emscripten'; scripts/setup.sh installs it)"
EM_VERSION=$(cat /usr/share/emscripten/emscripten-version.txt 2>/dev/null | tr -d '"' || true)
[ -n "$EM_VERSION" ] || EM_VERSION=$(emcc --version | head -1 | awk '{print $NF}' | tr -d '()')
TOP="$CACHE_ROOT/emscripten-$EM_VERSION"
PREFIX="$TOP/prefix"
SRC="$TOP/src"
BUILD="$TOP/build"
APT="$TOP/apt"
LOGS="$TOP/logs"
mkdir -p "$PREFIX/include" "$PREFIX/lib" "$SRC" "$BUILD" "$LOGS"

if [ "${1:-}" = "--print-prefix" ]; then
  echo "$PREFIX"
  exit 0
fi

# Debian source packages, in build order (each needs only those before it).
PACKAGES=(glslang spirv-cross zlib libpng1.6 libogg libvorbis fftw3)

stamp() { echo "$PREFIX/.built-$1"; }

missing=()
for p in "${PACKAGES[@]}"; do [ -f "$(stamp "$p")" ] || missing+=("$p"); done
if [ ${#missing[@]} -eq 0 ]; then
  say "library cache complete: $PREFIX"
  exit 0
fi
say "cache $TOP"
say "to build: ${missing[*]}"

# --- fetching through a private apt configuration ----------------------------------------------

# The Debian registry the machine already uses, from its deb822 or one-line sources.
debian_uri() {
  local f uri=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    uri=$(awk '
      /^[[:space:]]*$/ { if (u != "" && s ~ /(^|[[:space:]])bookworm([[:space:]]|$)/) { print u; exit } u=""; s="" }
      /^URIs:/ { u=$2 } /^Suites:/ { s=$0 }
      END { if (u != "" && s ~ /(^|[[:space:]])bookworm([[:space:]]|$)/) print u }' "$f" | head -1)
    [ -n "$uri" ] && { echo "$uri"; return; }
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    uri=$(awk '$1 ~ /^deb(-src)?$/ { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { if ($(i+1) == "bookworm") { print $i; exit } break } }' "$f" | head -1)
    [ -n "$uri" ] && { echo "$uri"; return; }
  done
}

APT_OPTS=()
apt_private() {
  local uri
  uri=$(debian_uri)
  [ -n "$uri" ] || die "no Debian bookworm source found in /etc/apt/sources.list*"
  mkdir -p "$APT/lists/partial" "$APT/parts" "$APT/cache/archives/partial"
  echo "deb-src $uri bookworm main" > "$APT/sources.list"
  APT_OPTS=(-o "Dir::Etc::SourceList=$APT/sources.list" -o "Dir::Etc::SourceParts=$APT/parts"
            -o "Dir::State::Lists=$APT/lists" -o "Dir::Cache=$APT/cache" -o "APT::Sandbox::User=root"
            -o "Debug::NoLocking=1")
  say "fetching the source index of bookworm main ($uri) into $APT"
  apt-get "${APT_OPTS[@]}" -qq update >"$LOGS/apt-update.log" 2>&1 || {
    tail -20 "$LOGS/apt-update.log" >&2; die "apt-get update (private sources list) failed"; }
}

# Unpacks source package $1 under src/ (once) and prints its folder.
fetch() {
  local pkg=$1 dir
  dir=$(find "$SRC" -maxdepth 1 -mindepth 1 -type d -name "$pkg-*" 2>/dev/null | head -1)
  if [ -z "$dir" ]; then
    [ ${#APT_OPTS[@]} -gt 0 ] || die "internal: $pkg is not fetched"
    say "fetching source package $pkg" >&2
    local tmp="$SRC/.fetch-$pkg"
    rm -rf "$tmp" && mkdir -p "$tmp"
    (cd "$tmp" && apt-get "${APT_OPTS[@]}" -qq source --download-only "$pkg" >"$LOGS/fetch-$pkg.log" 2>&1) || {
      tail -20 "$LOGS/fetch-$pkg.log" >&2; die "apt-get source $pkg failed"; }
    (cd "$tmp" && dpkg-source --no-check -x ./*.dsc unpacked >>"$LOGS/fetch-$pkg.log" 2>&1) || {
      tail -20 "$LOGS/fetch-$pkg.log" >&2; die "unpacking $pkg failed"; }
    local version
    version=$(basename "$(ls "$tmp"/*.dsc)" .dsc | sed "s/^${pkg}_//")
    dir="$SRC/$pkg-$version"
    mv "$tmp/unpacked" "$dir"
    rm -rf "$tmp"
  fi
  echo "$dir"
}

# Runs a build step with its output in a log; on failure shows the end of the log.
run_logged() {
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    tail -40 "$log" >&2
    die "failed: $* (log: $log)"
  fi
}

EMCMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX"
              -DCMAKE_FIND_ROOT_PATH="$PREFIX" -DCMAKE_CROSSCOMPILING_EMULATOR=node -DBUILD_SHARED_LIBS=OFF
              -DCMAKE_POLICY_DEFAULT_CMP0077=NEW)
cmake_build() {  # name source-dir [cmake args...]
  local name=$1 src=$2
  shift 2
  local b="$BUILD/$name" log="$LOGS/$name.log"
  rm -rf "$b"
  : >"$log"
  run_logged "$log" emcmake cmake -S "$src" -B "$b" "${EMCMAKE_ARGS[@]}" "$@"
  run_logged "$log" cmake --build "$b" -j "$JOBS"
  run_logged "$log" cmake --install "$b"
}

autotools_build() {  # name source-dir [configure args...]
  local name=$1 src=$2
  shift 2
  local b="$BUILD/$name" log="$LOGS/$name.log"
  rm -rf "$b" && mkdir -p "$b"
  : >"$log"
  (cd "$b" && run_logged "$log" env CFLAGS="-O2" CPPFLAGS="-I$PREFIX/include" LDFLAGS="-L$PREFIX/lib" \
     emconfigure "$src/configure" --host=x86_64-linux --prefix="$PREFIX" --disable-shared --enable-static "$@")
  (cd "$b" && run_logged "$log" emmake make -j "$JOBS")
  (cd "$b" && run_logged "$log" emmake make install)
}

build_one() {
  local pkg=$1 dir start
  start=$(date +%s)
  dir=$(fetch "$pkg")
  say "building $pkg ($(basename "$dir")); log in $LOGS/$pkg.log"
  case $pkg in
    glslang)
      # Without SPIRV-Tools' optimizer: it is the biggest build here (half an hour on a busy
      # 2-core machine) and a megabyte more for the page to download, and the show's shaders do
      # not need its HLSL legalization. Shaders that do compile on the desktop only.
      cmake_build "$pkg" "$dir" -DENABLE_OPT=OFF -DENABLE_HLSL=ON \
        -DENABLE_GLSLANG_BINARIES=OFF -DENABLE_GLSLANG_JS=OFF -DENABLE_CTEST=OFF -DBUILD_TESTING=OFF \
        -DENABLE_SPVREMAPPER=OFF -DBUILD_EXTERNAL=OFF
      # The default resource limits live beside the command-line tool, which is not built.
      local rl="$BUILD/glslang/resource-limits"
      mkdir -p "$rl"
      run_logged "$LOGS/$pkg.log" em++ -O2 -std=c++17 -I"$dir" -c "$dir/StandAlone/ResourceLimits.cpp" -o "$rl/ResourceLimits.o"
      rm -f "$PREFIX/lib/libglslang-default-resource-limits.a"
      run_logged "$LOGS/$pkg.log" emar rcs "$PREFIX/lib/libglslang-default-resource-limits.a" "$rl/ResourceLimits.o" ;;
    spirv-cross)
      cmake_build "$pkg" "$dir" -DSPIRV_CROSS_SHARED=OFF -DSPIRV_CROSS_STATIC=ON -DSPIRV_CROSS_CLI=OFF \
        -DSPIRV_CROSS_ENABLE_TESTS=OFF -DSPIRV_CROSS_ENABLE_C_API=ON -DSPIRV_CROSS_ENABLE_GLSL=ON \
        -DSPIRV_CROSS_ENABLE_HLSL=OFF -DSPIRV_CROSS_ENABLE_MSL=OFF -DSPIRV_CROSS_ENABLE_CPP=OFF \
        -DSPIRV_CROSS_ENABLE_REFLECT=OFF -DSPIRV_CROSS_ENABLE_UTIL=OFF -DSPIRV_CROSS_EXCEPTIONS_TO_ASSERTIONS=OFF ;;
    zlib)
      # zlib's own configure (not autotools); Debian's tree lacks what its CMake build wants.
      local b="$BUILD/zlib" log="$LOGS/zlib.log"
      rm -rf "$b" && cp -r "$dir" "$b" && : >"$log"
      (cd "$b" && run_logged "$log" env CFLAGS="-O2" emconfigure ./configure --static --prefix="$PREFIX")
      (cd "$b" && run_logged "$log" emmake make -j "$JOBS" libz.a)
      (cd "$b" && run_logged "$log" emmake make install) ;;
    libpng1.6)
      autotools_build "$pkg" "$dir" --disable-tools --without-binconfigs ;;
    libogg)
      autotools_build "$pkg" "$dir" ;;
    libvorbis)
      autotools_build "$pkg" "$dir" --with-ogg="$PREFIX" --disable-docs --disable-examples --disable-oggtest ;;
    fftw3)
      # Single precision, as the desktop links (fftw3f); no threads, no Fortran, no docs.
      autotools_build "$pkg" "$dir" --enable-float --disable-fortran --disable-threads --disable-doc ;;
    *) die "no recipe for $pkg" ;;
  esac
  echo "$(basename "$dir")" >"$(stamp "$pkg")"
  say "built $pkg in $(( $(date +%s) - start )) s"
}

total_start=$(date +%s)
have_source() { find "$SRC" -maxdepth 1 -mindepth 1 -type d -name "$1-*" 2>/dev/null | grep -q .; }
for p in "${missing[@]}"; do
  if ! have_source "$p"; then apt_private; break; fi
done
for p in "${missing[@]}"; do build_one "$p"; done
say "library cache complete in $(( $(date +%s) - total_start )) s: $PREFIX"
