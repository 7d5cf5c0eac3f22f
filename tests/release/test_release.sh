#!/usr/bin/env bash
# The release as someone without the source tree meets it: the archive and the Debian package
# that scripts/release.sh wrote into BUILD/release/.
#
#   test_release.sh archive SOURCE_DIR BUILD_DIR
#       unpacks the archive into a fresh folder outside the tree; checks its files, that no file
#       names the source or build folder, and renders one frame with its capture tool, run in
#       its folder and through its launcher from another folder, in a bare environment.
#   test_release.sh deb SOURCE_DIR BUILD_DIR
#       reads the package's metadata (dpkg-deb --info), installs it into a temporary root
#       (dpkg -x), checks its files, its desktop entry and icon, that Depends names the package
#       of every library the binaries link (objdump -p, ldconfig, dpkg -S), that no file names
#       the source or build folder, and runs its launcher for one frame, headless.
#
# Both frames must be byte for byte the frame the build's own capture tool renders from the
# build's runnable folder: the release plays exactly the show that was built.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 archive|deb SOURCE_DIR BUILD_DIR" >&2; exit 2; }
WHAT=$1
SRC=$(cd "$2" && pwd)
BUILD=$(cd "$3" && pwd)
VERSION=$(sed -n 's/^project(Lumivane VERSION \([0-9][0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
NAME="lumivane-$VERSION-linux-x86_64"
ARCHIVE="$BUILD/release/$NAME.tar.gz"
DEB="$BUILD/release/lumivane_${VERSION}_amd64.deb"
FRAME=(--frame 4500 --size 160x90)

fail() { echo "FAILED: $*" >&2; exit 1; }
TMP=$(mktemp -d "${TMPDIR:-/tmp}/lumivane-release-test.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
case "$TMP/" in "$SRC"/*|"$BUILD"/*) fail "the temporary folder $TMP lies inside the tree" ;; esac
mkdir -p "$TMP/home" "$TMP/elsewhere"

# A bare environment: no display, no paths into the build, a home of its own.
bare() { env -i HOME="$TMP/home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }

# The frame the build itself renders.
(cd "$BUILD/run" && ./lumivane-capture "${FRAME[@]}" --out "$TMP/reference.png" >/dev/null 2>&1) ||
  fail "the build's own capture tool could not render the reference frame"

same_frame() {  # FILE WHO
  [ -s "$1" ] || fail "$2 wrote no frame ($1)"
  cmp -s "$1" "$TMP/reference.png" || fail "$2 rendered a frame other than the build's"
  echo "ok: $2 renders the build's frame"
}

no_tree_paths() {  # FOLDER WHAT
  local hits
  hits=$(grep -r -a -l -F -e "$SRC" -e "$BUILD" "$1" || true)
  [ -z "$hits" ] || fail "$2 names the source or build folder in: $hits"
  echo "ok: nothing in $2 names $SRC or $BUILD"
}

expect_files() {  # FOLDER FILE...
  local dir=$1
  shift
  for f in "$@"; do [ -e "$dir/$f" ] || fail "$f is missing from $dir"; done
}

expect_programs() {  # FOLDER
  local p
  for p in lumivane lumivane-capture; do
    [ -x "$1/$p" ] || fail "$1/$p is not an executable"
    [ "$(head -c 4 "$1/$p" | od -An -c | tr -d ' ')" = '177ELF' ] || fail "$1/$p is not an ELF program"
  done
  if [ -x "$BUILD/bin/lumivane-live" ]; then
    [ -x "$1/lumivane-live" ] || fail "the build has the live tool, $1 does not"
  fi
}

CONTENT=(Data/scenes.dat Data/KAV_rev_cut2_45s.ogg Data/noise.png Data/sphere1.vbo Data/LobbyCube.dds
         Data/segoeui.ttf Data/saira-regular.ttf Data/segoeui.LICENSE.txt Data/saira-regular.LICENSE.txt
         Shaders/PostProcess.shader Shaders/Bloom.shader Shaders/FractalCloud.shader Shaders/Shaders2D.shader)

case "$WHAT" in
archive)
  [ -f "$ARCHIVE" ] || fail "no archive $ARCHIVE (scripts/release.sh makes it)"
  mkdir -p "$TMP/unpacked"
  tar -xzf "$ARCHIVE" -C "$TMP/unpacked"
  [ "$(ls "$TMP/unpacked")" = "$NAME" ] || fail "the archive does not hold exactly one folder $NAME: $(ls "$TMP/unpacked")"
  DIR="$TMP/unpacked/$NAME"
  expect_files "$DIR" lumivane.sh README.txt lumivane.nfo "${CONTENT[@]}"
  expect_programs "$DIR"
  [ -x "$DIR/lumivane.sh" ] || fail "the launcher lumivane.sh is not executable"
  grep -q "^ *title \.* Lumivane" "$DIR/lumivane.nfo" && grep -q "^ *group \.* Tandrel" "$DIR/lumivane.nfo" ||
    fail "the info file lacks its title or group line"
  grep -q "lumivane.sh" "$DIR/README.txt" || fail "the README does not say how to run it"
  no_tree_paths "$DIR" "the unpacked archive"

  (cd "$DIR" && bare ./lumivane-capture "${FRAME[@]}" --out "$TMP/tool.png" >/dev/null 2>"$TMP/tool.err") ||
    fail "the capture tool in the unpacked folder failed: $(cat "$TMP/tool.err")"
  same_frame "$TMP/tool.png" "the unpacked capture tool"
  # The launcher from another folder, through a link to it, with a path relative to there.
  ln -s "$DIR/lumivane.sh" "$TMP/elsewhere/show"
  (cd "$TMP/elsewhere" && bare ./show capture "${FRAME[@]}" --out launched.png >/dev/null 2>"$TMP/launch.err") ||
    fail "the launcher failed: $(cat "$TMP/launch.err")"
  same_frame "$TMP/elsewhere/launched.png" "the archive's launcher, started from another folder"
  # Without a display the show itself says what to do instead.
  if (cd "$TMP/elsewhere" && bare ./show >/dev/null 2>"$TMP/nodisplay.err"); then
    fail "the launcher started the show without a display"
  fi
  grep -q "lumivane capture" "$TMP/nodisplay.err" || fail "the launcher gave no hint without a display"
  echo "ok: the archive"
  ;;
deb)
  [ -f "$DEB" ] || fail "no package $DEB (scripts/release.sh makes it)"
  dpkg-deb --info "$DEB" > "$TMP/info.txt" || fail "dpkg-deb cannot read $DEB"
  field() { dpkg-deb --field "$DEB" "$1"; }
  [ "$(field Package)" = lumivane ] || fail "Package is '$(field Package)'"
  [ "$(field Version)" = "$VERSION" ] || fail "Version is '$(field Version)', not $VERSION"
  [ "$(field Architecture)" = amd64 ] || fail "Architecture is '$(field Architecture)'"
  DEPENDS=$(field Depends)
  [ -n "$DEPENDS" ] || fail "the package has no Depends"
  grep -q "^ Description: " "$TMP/info.txt" || fail "the package has no Description"
  no_tree_paths "$TMP/info.txt" "the package's metadata"

  ROOT="$TMP/root"
  dpkg -x "$DEB" "$ROOT"
  LIB="$ROOT/usr/lib/lumivane"
  expect_files "$LIB" "${CONTENT[@]}"
  expect_programs "$LIB"
  expect_files "$ROOT" usr/bin/lumivane usr/share/applications/lumivane.desktop usr/share/doc/lumivane/copyright
  [ -x "$ROOT/usr/bin/lumivane" ] || fail "usr/bin/lumivane is not executable"
  DESKTOP="$ROOT/usr/share/applications/lumivane.desktop"
  for line in "[Desktop Entry]" "Type=Application" "Exec=lumivane" "Icon=lumivane"; do
    grep -qxF "$line" "$DESKTOP" || fail "the desktop entry lacks '$line'"
  done
  ICON=$(find "$ROOT/usr/share/icons" -name lumivane.png | head -n 1)
  [ -n "$ICON" ] || fail "no icon lumivane.png under usr/share/icons"
  [ "$(head -c 8 "$ICON" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the icon is not a PNG"
  no_tree_paths "$ROOT" "the installed package"

  # Every library a program links directly must come from a package Depends names (what those
  # packages link in turn, their own Depends bring).
  NAMES=" $(echo "$DEPENDS" | sed 's/([^)]*)//g; s/|/,/g; s/,/ /g' | tr -s ' ') "
  owner() {  # the package that installed a library file, trying the merged-/usr aliases too
    local path=$1 candidate pkg
    for candidate in "$path" "$(readlink -f "$path")" "${path#/usr}" "/usr$path"; do
      pkg=$(dpkg -S "$candidate" 2>/dev/null | sed -n '1s/:.*//p' || true)
      if [ -n "$pkg" ]; then echo "$pkg"; return 0; fi
    done
    return 0
  }
  ldconfig -p > "$TMP/ldconfig.txt"
  checked=0
  for program in "$LIB"/lumivane*; do
    [ -f "$program" ] && [ "$(head -c 4 "$program" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    for soname in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
      path=$(awk -v so="$soname" '$1 == so && /x86-64/ { print $NF; exit }' "$TMP/ldconfig.txt")
      [ -n "$path" ] || fail "$(basename "$program") links $soname, which this system does not have"
      pkg=$(owner "$path")
      [ -n "$pkg" ] || fail "no Debian package owns $path ($soname, linked by $(basename "$program"))"
      case "$NAMES" in *" $pkg "*) ;; *) fail "$(basename "$program") links $soname from $pkg, which Depends does not name: $DEPENDS" ;; esac
      checked=$((checked + 1))
    done
  done
  [ "$checked" -gt 5 ] || fail "only $checked linked libraries were found to check"
  echo "ok: Depends covers all $checked libraries the programs link"

  # The installed launcher, headless, from another folder.
  (cd "$TMP/elsewhere" && bare "$ROOT/usr/bin/lumivane" capture "${FRAME[@]}" --out deb.png >/dev/null 2>"$TMP/deb.err") ||
    fail "the package's launcher failed: $(cat "$TMP/deb.err")"
  same_frame "$TMP/elsewhere/deb.png" "the package's launcher"
  echo "ok: the package"
  ;;
*)
  echo "usage: $0 archive|deb SOURCE_DIR BUILD_DIR" >&2
  exit 2
  ;;
esac
