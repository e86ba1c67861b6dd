#!/usr/bin/env bash
# release-check.sh -- tries a release where none of the build dependencies are installed.
#
#   scripts/release-check.sh RELEASE.tar.gz [REFERENCE_PLAYER]
#
# Makes a minimal Debian system with mmdebstrap (else debootstrap) that holds only the C
# library, the GL, X11 and Wayland client libraries, the sound client libraries, Mesa's
# software driver and Xvfb; unpacks the release there; captures frames of the show through
# its start script, started from another folder without --data, under Xvfb; and compares
# them byte for byte with the frames REFERENCE_PLAYER (default: build-release/morrowen, the
# build the release was made from) draws here from the same show.
#
# Where no minimal system can be made (no mmdebstrap or debootstrap, not root, no mirror)
# it says so in one line and checks the release with ldd instead: every library the player
# and its bundled libraries load comes from the release's lib folder or matches
# scripts/release-system-libs.txt.
#
# The system is kept as a tarball in RELEASE_CHECK_CACHE (default
# /var/cache/morrowen-release-check) and reused while its package list is the same.
# RELEASE_CHECK_MIRROR picks the Debian mirror, RELEASE_CHECK_FRAMES the show times
# captured (--from, --to and --fps for the player).
set -euo pipefail
export LC_ALL=C

me=release-check.sh
fail() {
  echo "$me: $*" >&2
  exit 1
}
[ $# -ge 1 ] && [ $# -le 2 ] || fail "usage: scripts/release-check.sh RELEASE.tar.gz [REFERENCE_PLAYER]"
repo=$(cd "$(dirname "$0")/.." && pwd)
tarball=$(realpath "$1")
reference=$(realpath "${2:-$repo/build-release/morrowen}")
[ -f "$tarball" ] || fail "$1 is not a file"
system_list=$repo/scripts/release-system-libs.txt
suite=bookworm
mirror=${RELEASE_CHECK_MIRROR:-http://deb.debian.org/debian}
cache=${RELEASE_CHECK_CACHE:-/var/cache/morrowen-release-check}
frames=${RELEASE_CHECK_FRAMES:---from 0 --to 225000 --fps 1}
# What a desktop has (as the release expects it), and Xvfb to show on. No build dependency.
packages=libc6,libstdc++6,libgl1,libglx-mesa0,libegl1,libegl-mesa0,libgbm1,libdrm2,libgl1-mesa-dri,libx11-6,libx11-xcb1,libxcb1,libxcb-render0,libxcb-shm0,libxcb-dri3-0,libxext6,libxcursor1,libxi6,libxfixes3,libxrandr2,libxss1,libxrender1,libxkbcommon0,libwayland-client0,libwayland-cursor0,libwayland-egl1,libasound2,libpulse0,xvfb

work=$(mktemp -d /tmp/release-check.XXXXXX)
root=$work/root
mounted=()
cleanup() {
  local m
  for m in "${mounted[@]}"; do umount -l "$m" 2>/dev/null || true; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# Unpacks the release into $1 and prints the folder it made.
unpack() {
  tar -C "$1" -xzf "$tarball" || fail "cannot unpack $tarball"
  local top
  top=$(tar -tzf "$tarball" | head -n 1 | cut -d/ -f1)
  [ -x "$1/$top/play.sh" ] && [ -x "$1/$top/morrowen" ] || fail "$tarball holds no play.sh and morrowen at its top"
  echo "$top"
}

ldd_check() {
  local dir=$work/ldd top bad=0 f line soname path
  mkdir -p "$dir"
  top=$(unpack "$dir")
  mapfile -t patterns < <(grep -v '^[[:space:]]*\(#\|$\)' "$system_list")
  for f in "$dir/$top/morrowen" "$dir/$top"/lib/*; do
    while read -r line; do
      if [[ $line == *"not found"* ]]; then
        echo "$me: ${f#"$dir/"} needs ${line%% *}, which is not found" >&2
        bad=1
        continue
      fi
      [[ $line =~ ^([^[:space:]]+)[[:space:]]=\>[[:space:]](/[^[:space:]]+) ]] || continue
      soname=${BASH_REMATCH[1]}
      path=${BASH_REMATCH[2]}
      [[ $path == "$dir/$top/lib/"* ]] && continue
      local ok=0 p
      for p in "${patterns[@]}"; do [[ $soname == $p ]] && ok=1 && break; done
      # What a system library needs in turn is the system's business.
      if [ $ok = 0 ] && ! grep -qx "$soname" <(for s in "$dir/$top"/lib/*; do basename "$s"; done); then
        [ -n "$(ldd_parent_is_system "$f" "$soname")" ] && continue
        echo "$me: ${f#"$dir/"} loads $soname from the system ($path), which is not on the list" >&2
        bad=1
      fi
    done < <(ldd "$f" 2>&1)
  done
  [ $bad = 0 ] || fail "ldd check: the release needs libraries it neither carries nor may expect"
  echo "$me: ldd check passed: $(ls "$dir/$top/lib" | wc -l) libraries carried, the rest on the system list"
}

# Prints something when soname is loaded for a system library rather than for one of ours:
# it is not a direct need of f or of any carried library.
ldd_parent_is_system() {
  local f=$1 soname=$2 dir
  dir=$(dirname "$f")
  [ "$(basename "$dir")" = lib ] || dir=$dir/lib
  local g
  for g in "$(dirname "$dir")/morrowen" "$dir"/*; do
    readelf -d "$g" 2>/dev/null | grep -q "(NEEDED).*\[$soname\]" && return 0
  done
  echo system
}

# The minimal system, made once and kept.
make_root() {
  local key tarred
  key=$(echo "$suite $mirror $packages" | sha256sum | cut -c1-16)
  tarred=$cache/$suite-$key.tar
  mkdir -p "$root"
  if [ -f "$tarred" ]; then
    tar -C "$root" -xf "$tarred" || return 1
    return 0
  fi
  [ "$(id -u)" = 0 ] || {
    echo "not root"
    return 1
  }
  if command -v mmdebstrap >/dev/null; then
    mmdebstrap --quiet --variant=essential --include="$packages" "$suite" "$root" "$mirror" \
      >"$work/bootstrap.log" 2>&1 || {
      tail -n 1 "$work/bootstrap.log"
      return 1
    }
  elif command -v debootstrap >/dev/null; then
    debootstrap --variant=minbase --include="$packages" "$suite" "$root" "$mirror" \
      >"$work/bootstrap.log" 2>&1 || {
      tail -n 1 "$work/bootstrap.log"
      return 1
    }
  else
    echo "neither mmdebstrap nor debootstrap is installed"
    return 1
  fi
  mkdir -p "$cache" && tar -C "$root" -cf "$tarred.tmp" . && mv "$tarred.tmp" "$tarred" || true
}

if ! why=$(make_root); then
  echo "$me: cannot make a minimal Debian system here (${why:-see mmdebstrap}); checking with ldd instead"
  ldd_check
  exit 0
fi

# The release's own main libraries may not be there. Some it carries come in with the
# system's packages all the same (Ogg and Vorbis with PulseAudio's client, libpng with Xvfb,
# libxml2 with Mesa); whichever copy loads first serves the process.
for dev in libsdl2-2.0-0 libavcodec59 libavformat59 libvorbisfile3 libturbojpeg0 libglu1-mesa; do
  if chroot "$root" dpkg-query -W -f='${Status}' "$dev" 2>/dev/null | grep -q "ok installed"; then
    fail "the minimal system holds $dev, which the release must carry itself"
  fi
done

top=$(unpack "$root/opt")
if ! mount -t proc proc "$root/proc" 2>/dev/null; then
  echo "$me: cannot mount /proc in the minimal system here; checking with ldd instead"
  ldd_check
  exit 0
fi
mounted+=("$root/proc")
mkdir -p "$root/tmp/somewhere-else" "$root/tmp/.X11-unix"
chmod 1777 "$root/tmp" "$root/tmp/.X11-unix"
# Xvfb at a desktop's size; the player started through its script from another folder, no
# --data, frames through the window (the X client libraries) at 640x480.
# shellcheck disable=SC2086
chroot "$root" /bin/sh -c "
  Xvfb :7 -screen 0 1920x1080x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
  xvfb=\$!
  for i in 1 2 3 4 5 6 7 8 9 10; do [ -e /tmp/.X11-unix/X7 ] && break; sleep 0.5; done
  cd /tmp/somewhere-else
  DISPLAY=:7 LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy /opt/$top/play.sh --mode 640x480 \
    --capture /tmp/frames $frames --log /tmp/morrowen.log
  code=\$?
  kill \$xvfb
  exit \$code
" >"$work/run.log" 2>&1 || {
  tail -n 3 "$work/run.log" >&2
  fail "the release did not play in the minimal system (log: $root/tmp/morrowen.log)"
}

# The same frames from the build tree's player, with the release's show, on this machine.
mkdir -p "$work/ref"
(cd "$work/ref" && LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$reference" --data "$root/opt/$top" --mode 640x480 --capture "$work/ref/frames" $frames \
  --log "$work/ref/morrowen.log") >"$work/ref.log" 2>&1 || fail "the reference player failed (see $work/ref.log)"
(cd "$root/tmp/frames" && sha256sum frame_*.png) >"$work/release.sums"
(cd "$work/ref/frames" && sha256sum frame_*.png) >"$work/reference.sums"
n=$(wc -l <"$work/release.sums")
[ "$n" -gt 0 ] || fail "the release wrote no frames"
if ! diff -q "$work/release.sums" "$work/reference.sums" >/dev/null; then
  diff "$work/release.sums" "$work/reference.sums" | head -n 6 >&2
  fail "the release's frames differ from the build tree's"
fi
echo "$me: $n frames drawn in a minimal Debian $suite system (no build dependencies) match the build tree's byte for byte"
