#!/usr/bin/env bash
# release.sh -- makes a folder that plays a show wherever it is unpacked, and a tarball of it.
#
#   scripts/release.sh SHOW_DIR OUT_DIR
#
# OUT_DIR gets the player (built for release, stripped, run path $ORIGIN/lib), the show's
# data and textures, every shared library the player needs that is not on the list of
# system libraries (scripts/release-system-libs.txt) in OUT_DIR/lib, a start script
# (play.sh) and README.txt; OUT_DIR.tar.gz holds the folder. Both are made under temporary
# names beside OUT_DIR and renamed when complete: a failed run leaves nothing behind.
#
# RELEASE_BUILD_DIR (default build-release in the repository) is the release build's folder;
# RELEASE_PLAYER names a player already built to take instead (tests).
# Needs: the build dependencies, patchelf, readelf (binutils), tar and gzip.
set -euo pipefail
export LC_ALL=C

me=release.sh
fail() {
  echo "$me: $*" >&2
  exit 1
}

[ $# -eq 2 ] || fail "usage: scripts/release.sh SHOW_DIR OUT_DIR"
show_dir=$1
out_dir=${2%/}
repo=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${RELEASE_BUILD_DIR:-$repo/build-release}
system_list=$repo/scripts/release-system-libs.txt

[ -d "$show_dir" ] || fail "$show_dir is not a folder"
[ -f "$show_dir/data/show.json" ] || [ -f "$show_dir/data/part1.fex" ] ||
  fail "$show_dir has no show (no data/show.json or data/part1.fex)"
[ -d "$show_dir/textures" ] || fail "$show_dir has no textures folder"
if [ -e "$out_dir" ] || [ -L "$out_dir" ]; then
  [ -d "$out_dir" ] && [ ! -L "$out_dir" ] || fail "$out_dir exists and is not a folder"
  [ -z "$(ls -A "$out_dir")" ] || fail "$out_dir exists and is not empty"
fi
for tool in patchelf readelf strip tar gzip cmake; do
  command -v "$tool" >/dev/null || fail "$tool is missing (Debian: apt-get install patchelf binutils tar gzip cmake)"
done

out_parent=$(dirname "$out_dir")
name=$(basename "$out_dir")
mkdir -p "$out_parent" 2>/dev/null || fail "cannot make the folder $out_parent"
# Everything is made in a staging folder beside OUT_DIR (the same file system, so the
# final renames are atomic) and removed whatever happens.
stage=$(mktemp -d "$out_parent/.$name.tmp-XXXXXX") || fail "cannot write in $out_parent"
trap 'rm -rf "$stage"' EXIT

# Runs a step; on failure says what failed with the tool's first line, and ends. The tool's
# messages are kept in memory: on a full disk no file beside OUT_DIR could hold them.
step() {
  local what=$1 errors
  shift
  if ! errors=$("$@" 2>&1 >/dev/null); then
    fail "$what: $(printf '%s\n' "$errors" | grep -v '^$' | head -n 1)"
  fi
}

# The player, built for release.
if [ -n "${RELEASE_PLAYER:-}" ]; then
  player=$RELEASE_PLAYER
  [ -x "$player" ] || fail "RELEASE_PLAYER $player is not a program"
else
  mkdir -p "$build_dir"
  build_log=$build_dir/release-build.log
  if ! { cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$build_dir" --target morrowen -j "$(nproc)"; } >"$build_log" 2>&1; then
    fail "the release build failed (see $build_log)"
  fi
  player=$build_dir/morrowen
fi

dest=$stage/$name
step "cannot write $out_dir" mkdir -p "$dest/lib"
step "cannot copy the player" cp "$player" "$dest/morrowen"
step "cannot strip the player" strip --strip-all "$dest/morrowen"
step "cannot set the player's run path" patchelf --set-rpath '$ORIGIN/lib' "$dest/morrowen"
step "cannot copy the show's data" cp -R "$show_dir/data" "$dest/data"
step "cannot copy the show's textures" cp -R "$show_dir/textures" "$dest/textures"

# The libraries: the player's needs and what they need in turn, down to the system's.
mapfile -t patterns < <(grep -v '^[[:space:]]*\(#\|$\)' "$system_list")
is_system() {
  local p
  for p in "${patterns[@]}"; do
    # shellcheck disable=SC2053
    [[ $1 == $p ]] && return 0
  done
  return 1
}
# soname -> path, as this machine's loader resolves it.
declare -A where
resolve_all() {
  local line
  while read -r line; do
    if [[ $line =~ ^([^[:space:]]+)[[:space:]]=\>[[:space:]](/[^[:space:]]+) ]]; then
      where[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
    fi
  done < <(ldd "$1" 2>/dev/null)
}
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

resolve_all "$player"
# The engine opens the GL utility library by name at start-up, so no ldd sees it.
glu=$(ldconfig -p | sed -n 's/^[[:space:]]*libGLU\.so\.1 (libc6,x86-64) => //p' | head -n 1)
[ -n "$glu" ] || fail "libGLU.so.1 is not on this machine (Debian: apt-get install libglu1-mesa)"
where[libGLU.so.1]=$glu
declare -A seen
queue=($(needed "$player") libGLU.so.1)
bundled=()
while [ ${#queue[@]} -gt 0 ]; do
  soname=${queue[0]}
  queue=("${queue[@]:1}")
  [ -z "${seen[$soname]:-}" ] || continue
  seen[$soname]=1
  is_system "$soname" && continue
  path=${where[$soname]:-}
  if [ -z "$path" ]; then
    resolve_all "$glu"
    path=${where[$soname]:-}
  fi
  [ -n "$path" ] || fail "cannot find $soname, which the player needs"
  step "cannot copy $soname" cp -L "$path" "$dest/lib/$soname"
  step "cannot strip $soname" strip --strip-unneeded "$dest/lib/$soname"
  # A bundled library finds its bundled neighbours first.
  step "cannot set $soname's run path" patchelf --set-rpath '$ORIGIN' "$dest/lib/$soname"
  # GLVND's libOpenGL.so.0 (which GLU links) is missing on many systems; libGL.so.1, which
  # every GL driver ships, exports the same GL functions.
  if needed "$path" | grep -qx libOpenGL.so.0; then
    step "cannot point $soname at libGL" patchelf --replace-needed libOpenGL.so.0 libGL.so.1 \
      "$dest/lib/$soname"
  fi
  bundled+=("$soname")
  resolve_all "$path"
  queue+=($(needed "$path"))
done

cat >"$dest/play.sh" <<'SCRIPT' || fail "cannot write the start script"
#!/bin/sh
# Plays the show in this folder, from wherever it is started. Without arguments the setup
# dialog comes first; arguments go to the player (./play.sh --fullscreen, ./play.sh --help).
here=$(cd "$(dirname "$0")" && pwd) || exit 1
exec "$here/morrowen" "$@"
SCRIPT
chmod 755 "$dest/play.sh" "$dest/morrowen"

{
  cat <<'TEXT'
morrowen
by KELVAR

A real-time OpenGL show of 225 seconds with music.

Starting
  ./play.sh                 the setup dialog (resolution, full screen, vertical sync), then the show
  ./play.sh --fullscreen    full screen at the desktop's own resolution, at once
  ./play.sh --mode desktop  a window the desktop's size
  ./play.sh --mode 1280x720 a window of any size from 320x240 to the desktop's
  ./play.sh --help          every option
The folder can be anywhere; the player finds its show beside itself. The log goes to
morrowen.log in the folder it is started from (--log FILE for another place).

Keys
  Escape, Alt+F4            end the show
The show ends by itself after 225 seconds. The 4:3 picture is shown whole, between black
bars on a screen of another shape.

What the machine needs
  Linux on x86-64 with glibc 2.36 or newer and libstdc++ from GCC 12 or newer
  (Debian 12, Ubuntu 23.04, Fedora 37 or later).
  OpenGL 1.x with a stencil buffer (any GL driver of this century; Mesa's software
  renderer also plays it, slowly); frame buffer objects (GL_ARB_framebuffer_object,
  part of OpenGL 3.0) for full screen and for windows of other sizes than 640x480,
  800x600, 1024x768 and 1280x1024.
  An X11 or Wayland desktop (the X11 and Wayland client libraries).
  Sound through ALSA or PulseAudio (libasound, libpulse); without a sound device the show
  plays silently.
Every other library the player uses is in lib/.

TEXT
  echo "Libraries in lib/"
  printf '  %s\n' "${bundled[@]}" | sort
} >"$dest/README.txt" || fail "cannot write README.txt"

# The tarball under a temporary name, then both renamed into place.
step "cannot pack $out_dir.tar.gz" tar -C "$stage" -czf "$stage/release.tar.gz" "$name"
if [ -d "$out_dir" ]; then
  step "cannot replace $out_dir" rmdir "$out_dir"
fi
step "cannot move the folder into place" mv -T "$dest" "$out_dir"
step "cannot move the tarball into place" mv -f "$stage/release.tar.gz" "$out_dir.tar.gz"

size_dir=$(du -sh "$out_dir" | cut -f1)
size_tar=$(du -sh "$out_dir.tar.gz" | cut -f1)
echo "$me: $out_dir ($size_dir, ${#bundled[@]} libraries in lib/) and $out_dir.tar.gz ($size_tar)"
