#!/usr/bin/env bash
# Makes a release of the show from the release build:
#   build/release/lumivane-VERSION-linux-x86_64.tar.gz   the runnable folder with a launcher:
#                                                        unpack it anywhere, run ./lumivane.sh
#   build/release/lumivane_VERSION_amd64.deb             /usr/lib/lumivane, /usr/bin/lumivane,
#                                                        a desktop entry and its icon
# VERSION is the project version in CMakeLists.txt. Both hold the program, the capture tool, the
# live tool when the build has one, Data/ and Shaders/, the fonts' licences, a README for
# viewers and an info file; the package's Depends come from dpkg-shlibdeps (the libraries the
# binaries really link), its Recommends name what is loaded at run time (the Mesa GL drivers,
# ffmpeg for videos). Nothing of the build machine's paths goes into either; both are
# reproducible (file times from the last commit, sorted, owned by root).
#
# Usage: scripts/release.sh [--no-build] [--build-dir DIR]
#   --no-build       package what the build folder holds (it must be complete: the test command
#                    runs this after building)
#   --build-dir DIR  the release build folder (default: build/ in the repository)
# Environment: LV_JOBS (parallel build jobs, default: number of cores),
#              LV_MAINTAINER (the package's Maintainer field)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD="$ROOT/build"
DO_BUILD=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) DO_BUILD=0; shift ;;
    --build-dir) [ $# -ge 2 ] || { echo "release.sh: --build-dir needs a folder" >&2; exit 2; }
                 BUILD=$(cd "$2" 2>/dev/null && pwd) || { echo "release.sh: no folder $2" >&2; exit 2; }; shift 2 ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "release.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

VERSION=$(sed -n 's/^project(Lumivane VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$VERSION" ] || { echo "release.sh: no project version in CMakeLists.txt" >&2; exit 1; }
NAME="lumivane-$VERSION-linux-x86_64"
MAINTAINER=${LV_MAINTAINER:-"Tandrel <tandrel@lumivane.invalid>"}

if [ "$DO_BUILD" = 1 ]; then
  echo "== setup"
  bash scripts/setup.sh
  echo "== release build ($BUILD)"
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" -j "${LV_JOBS:-$(nproc)}"
fi
for tool in strip dpkg-shlibdeps dpkg-deb ffmpeg tar gzip; do
  command -v "$tool" >/dev/null || { echo "release.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
RUN="$BUILD/run"
PROGRAMS=(lumivane lumivane-capture)
[ -x "$BUILD/bin/lumivane-live" ] && PROGRAMS+=(lumivane-live)
for p in "${PROGRAMS[@]}"; do
  [ -x "$BUILD/bin/$p" ] || { echo "release.sh: $BUILD/bin/$p is missing: build first (without --no-build)" >&2; exit 1; }
done
for f in Data/scenes.dat Data/KAV_rev_cut2_45s.ogg Shaders/PostProcess.shader; do
  [ -f "$RUN/$f" ] || { echo "release.sh: $RUN/$f is missing: build first (without --no-build)" >&2; exit 1; }
done

OUT="$BUILD/release"
WORK="$OUT/work"
rm -rf "$WORK" "$OUT/$NAME.tar.gz" "$OUT/lumivane_${VERSION}_amd64.deb"
mkdir -p "$WORK"
# File times of both packages: the last commit's, so the same sources give the same bytes.
EPOCH=$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || date +%s)
RELEASE_DATE=$(date -u -d "@$EPOCH" +%Y-%m-%d)

# ---- the runnable folder, as both packages hold it ------------------------------------------
# (the programs stripped: symbols and debug notes could carry the build machine's paths)
stage_folder() {
  local dest=$1
  mkdir -p "$dest"
  for p in "${PROGRAMS[@]}"; do
    strip --strip-unneeded -o "$dest/$p" "$BUILD/bin/$p"
    chmod 0755 "$dest/$p"
  done
  cp -r "$RUN/Data" "$RUN/Shaders" "$dest/"
  find "$dest/Data" "$dest/Shaders" -type d -exec chmod 0755 {} + -o -type f -exec chmod 0644 {} +
}

# The launcher: finds the show next to itself (the unpacked archive) or in ../lib/lumivane (the
# package's /usr/bin/lumivane), and runs the program or the capture tool there.
write_launcher() {
  cat > "$1" <<'EOF'
#!/bin/sh
# Tandrel - Lumivane. Runs the show from its own folder, wherever that is.
#   lumivane                    the show: the settings dialog, then 46 seconds (Escape ends it)
#   lumivane capture [ARGS]     renders it without a screen with lumivane-capture: by default
#                               the whole show into ./lumivane.mp4 (needs ffmpeg); one frame with
#                               --frame MS --out FILE.png; see "lumivane capture --help".
#                               Files named by --out and --png-dir are taken from where you are.
#   lumivane live [ARGS]        the live authoring tool, when this release has one
set -eu
self=$(readlink -f -- "$0")
here=$(dirname -- "$self")
if [ -f "$here/Data/scenes.dat" ]; then
  home=$here
elif [ -f "$here/../lib/lumivane/Data/scenes.dat" ]; then
  home=$(cd -- "$here/../lib/lumivane" && pwd)
else
  echo "lumivane: the show's Data/ folder is neither next to $self nor in ../lib/lumivane" >&2
  exit 1
fi
caller=$(pwd)
case "${1:-}" in
  capture)
    shift
    # The tool runs in the show's folder; paths it writes to are made absolute first.
    count=$#
    want=""
    named=""
    for arg in "$@"; do
      if [ -n "$want" ]; then
        case "$arg" in /*) ;; *) arg="$caller/$arg" ;; esac
        want=""
      else
        case "$arg" in
          --out|--png-dir) want=1; named=1 ;;
          -h|--help) named=1 ;;
        esac
      fi
      set -- "$@" "$arg"
    done
    shift "$count"
    [ -n "$named" ] || set -- "$@" --out "$caller/lumivane.mp4"
    cd "$home"
    exec ./lumivane-capture "$@"
    ;;
  live)
    shift
    if [ ! -x "$home/lumivane-live" ]; then
      echo "lumivane: this release has no live tool" >&2
      exit 1
    fi
    cd "$home"
    exec ./lumivane-live "$@"
    ;;
esac
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "lumivane: no display here (neither DISPLAY nor WAYLAND_DISPLAY is set);" >&2
  echo "lumivane: 'lumivane capture' renders the show into lumivane.mp4 instead" >&2
  exit 1
fi
cd "$home"
exec ./lumivane "$@"
EOF
  chmod 0755 "$1"
}

# What a viewer must have installed: the Debian packages of the libraries the programs link,
# as dpkg-shlibdeps finds them (run where it expects a package: debian/control beside the tree).
PKG="$WORK/deb/debian/lumivane"
stage_folder "$PKG/usr/lib/lumivane"
mkdir -p "$WORK/deb/debian"
printf 'Source: lumivane\nMaintainer: %s\n\nPackage: lumivane\nArchitecture: amd64\n' "$MAINTAINER" > "$WORK/deb/debian/control"
DEPENDS=$(cd "$WORK/deb" && dpkg-shlibdeps -O $(for p in "${PROGRAMS[@]}"; do echo "-e./debian/lumivane/usr/lib/lumivane/$p"; done) |
          sed -n 's/^shlibs:Depends=//p')
[ -n "$DEPENDS" ] || { echo "release.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
RECOMMENDS="libgl1-mesa-dri, libglx-mesa0, libegl-mesa0, ffmpeg"
PACKAGE_NAMES=$(echo "$DEPENDS" | sed 's/ *([^)]*)//g; s/,/ /g' | tr -s ' ')

write_readme() {
  cat > "$1" <<EOF
Tandrel - Lumivane                                              version $VERSION, $RELEASE_DATE
==================

A real-time demo: 46 seconds of ray-marched clouds, sea, smoke, tunnels, a fractal corridor,
glowing landscapes and chrome, cut to its own 128 BPM soundtrack and driven by its spectrum.
Nothing is prerecorded: every frame is computed as you watch, the music was synthesised from a
score, and every texture was generated.

Running it
  $2
      the settings dialog (resolution, windowed), then the show; Escape ends it early
  $2 capture
      no screen? renders the show into lumivane.mp4 here (1280x720, 30 fps, with the music;
      needs ffmpeg; slow without a graphics card: about 11 minutes on 2 CPU cores)
  $2 capture --frame 24500 --size 1920x1080 --out shot.png
      one frame as a picture ("$2 capture --help" lists the options)
The show plays from its own folder ($3) and writes nothing there.

What it needs
  Linux on x86-64 with an OpenGL 4.5 driver. Without a graphics card Mesa's software renderer
  (llvmpipe) runs it, at a few frames a second. On Debian 12 (bookworm) or Ubuntu 23.04 and later:
    sudo apt install $PACKAGE_NAMES libgl1-mesa-dri libglx-mesa0 libegl-mesa0
  and ffmpeg for videos. The Debian package (lumivane_${VERSION}_amd64.deb) brings all of that
  in by itself: sudo apt install ./lumivane_${VERSION}_amd64.deb

Sound plays through SDL2 (ALSA, PulseAudio or PipeWire); without a sound device the show still
runs on time, silently.

Licences
  The fonts are Open Sans (Apache 2.0) as Data/segoeui.ttf and Play (SIL Open Font Licence 1.1)
  as Data/saira-regular.ttf; their licences are Data/segoeui.LICENSE.txt and
  Data/saira-regular.LICENSE.txt. The title and credits cards are set in Jura (SIL OFL 1.1).
EOF
}

write_nfo() {
  cat > "$1" <<EOF

     .  *       .          T A N D R E L                 .        *     .
            .         presents a real-time production                 .
       *                                                      .
                      L   U   M   I   V   A   N   E
      .                                                  *          .

  title ........ Lumivane
  group ........ Tandrel
  type ......... demo, 46 seconds, one part
  release ...... version $VERSION, $RELEASE_DATE
  platform ..... Linux x86-64, OpenGL 4.5, SDL2, GTK 3
  requires ..... an OpenGL 4.5 driver (Mesa's llvmpipe runs it in software, slowly),
                 $(echo "$PACKAGE_NAMES" | fold -s -w 60 | sed 's/ *$//; 2,$s/^/                 /')
                 ffmpeg for rendering it to a video
  music ........ "KAV rev cut2", 128 BPM in A minor, synthesised from its score
  credits ...... code, shaders, music, synthesis ............ Tandrel
                 fonts ....... Open Sans, Play, Jura (Apache 2.0, SIL OFL 1.1)
                 everything generated, nothing sampled

  run .......... ./lumivane.sh (archive) or lumivane (package)

                               thank you
EOF
}

# ---- the archive ----------------------------------------------------------------------------
echo "== archive: $OUT/$NAME.tar.gz"
ARCH="$WORK/archive/$NAME"
stage_folder "$ARCH"
write_launcher "$ARCH/lumivane.sh"
write_readme "$ARCH/README.txt" "./lumivane.sh" "the folder lumivane.sh is in"
write_nfo "$ARCH/lumivane.nfo"
chmod 0644 "$ARCH/README.txt" "$ARCH/lumivane.nfo"
tar --sort=name --mtime="@$EPOCH" --owner=0 --group=0 --numeric-owner -C "$WORK/archive" -cf - "$NAME" |
  gzip -n -9 > "$OUT/$NAME.tar.gz"

# ---- the Debian package ---------------------------------------------------------------------
echo "== package: $OUT/lumivane_${VERSION}_amd64.deb"
mkdir -p "$PKG/usr/bin" "$PKG/usr/share/applications" "$PKG/usr/share/icons/hicolor/256x256/apps" \
         "$PKG/usr/share/doc/lumivane" "$PKG/DEBIAN"
write_launcher "$PKG/usr/bin/lumivane"
cat > "$PKG/usr/share/applications/lumivane.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Tandrel - Lumivane
GenericName=Real-time demo
Comment=46 seconds of real-time graphics to their own soundtrack
Exec=lumivane
Icon=lumivane
Terminal=false
Categories=AudioVideo;Video;
EOF
# The icon: the show's emblem on a dark teal disc, so it reads on light and dark panels.
ffmpeg -v error -y -f lavfi -i "color=c=0x0b2a33:s=256x256,format=rgba" -i "$RUN/Data/logo.png" \
  -filter_complex "[0]geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='255*clip(124-hypot(X-127.5,Y-127.5),0,1)'[disc];[1]scale=232:232[logo];[disc][logo]overlay=12:12:format=auto" \
  -frames:v 1 "$PKG/usr/share/icons/hicolor/256x256/apps/lumivane.png"
write_readme "$PKG/usr/share/doc/lumivane/README.txt" "lumivane" "/usr/lib/lumivane"
write_nfo "$PKG/usr/share/doc/lumivane/lumivane.nfo"
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: Lumivane"
  echo ""
  echo "Files: *"
  echo "Copyright: Tandrel"
  echo "Comment: the program, its shaders, timeline, music and generated textures."
  echo ""
  for f in "$RUN"/Data/*.LICENSE.txt; do
    echo "Files: usr/lib/lumivane/Data/$(basename "$f" .LICENSE.txt).ttf"
    echo "Comment:"
    sed 's/^$/./; s/^/ /' "$f"
    echo ""
  done
} > "$PKG/usr/share/doc/lumivane/copyright"
find "$PKG/usr/share" -type f -exec chmod 0644 {} +
find "$PKG" -type d -exec chmod 0755 {} +
SIZE=$(du -sk --apparent-size "$PKG/usr" | cut -f1)
cat > "$PKG/DEBIAN/control" <<EOF
Package: lumivane
Version: $VERSION
Architecture: amd64
Maintainer: $MAINTAINER
Installed-Size: $SIZE
Depends: $DEPENDS
Recommends: $RECOMMENDS
Section: graphics
Priority: optional
Description: Tandrel - Lumivane, a 46-second real-time demo
 Ray-marched clouds, sea, smoke, tunnels, a fractal corridor, glowing
 landscapes and chrome, cut to a 128 BPM soundtrack of its own and driven by
 its spectrum; every frame is computed as it plays. Run "lumivane" (a settings
 dialog, then the show) or "lumivane capture" to render it into a video
 without a screen.
EOF
find "$PKG" -exec touch -h -d "@$EPOCH" {} +
SOURCE_DATE_EPOCH=$EPOCH dpkg-deb --root-owner-group -Zxz --build "$PKG" "$OUT/lumivane_${VERSION}_amd64.deb" >/dev/null

echo "release: $OUT/$NAME.tar.gz"
echo "release: $OUT/lumivane_${VERSION}_amd64.deb"
echo "release: Depends: $DEPENDS"
