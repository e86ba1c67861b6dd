#!/usr/bin/env bash
# release_test.sh BUILD_DIR WORK_DIR -- scripts/release.sh with the test build's player:
# the folder it makes plays from any current folder without --data, through the libraries
# it carries, drawing the build tree's frames; a show folder without a show, an OUT_DIR
# that is not empty, and a disk that fills while packing each get one line, a non-zero
# exit and nothing written.
set -uo pipefail
build=$(realpath "$1")
work=$2
repo=$(cd "$(dirname "$0")/../.." && pwd)
release=$repo/scripts/release.sh
export RELEASE_PLAYER=$build/morrowen LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy
export SDL_VIDEODRIVER=offscreen
failures=0
check() { # what, condition...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
rm -rf "$work"
mkdir -p "$work/show" "$work/elsewhere" "$work/out"
"$build/showmaker" "$work/show" >/dev/null || exit 1

# Runs release.sh expecting a refusal: exit non-zero, one line on stderr naming the
# problem, and no folder, tarball or temporary file left in the parent.
refused() { # what, expected text, args...
  local what=$1 text=$2
  shift 2
  local err=$work/err code
  bash -c "trap '' XFSZ; ulimit -f ${limit:-unlimited}; exec \"\$0\" \"\$@\"" "$release" "$@" \
    >/dev/null 2>"$err"
  code=$?
  check "$what: non-zero exit" test $code -ne 0
  check "$what: one line" test "$(wc -l <"$err")" -eq 1
  check "$what: says why" grep -q "$text" "$err"
  check "$what: nothing left" test -z "$(ls -A "$work/out" | grep -v '^busy$')"
  [ $code -ne 0 ] && [ "$(wc -l <"$err")" -eq 1 ] || cat "$err"
}
mkdir -p "$work/noshow/data" "$work/noshow/textures"
refused "no show" "has no show" "$work/noshow" "$work/out/rel"
mkdir -p "$work/out/busy" && touch "$work/out/busy/file"
refused "OUT_DIR not empty" "exists and is not empty" "$work/show" "$work/out/busy"
# A disk that fills: no file may grow past 60 MB. Every file copied stays under that; the
# tarball, holding 75 MB that do not compress, does not.
for i in 1 2 3; do head -c 25000000 /dev/urandom >"$work/show/data/filler$i.bin"; done
limit=60000 refused "disk full" "cannot pack" "$work/show" "$work/out/rel"
rm "$work/show/data/"filler*.bin

# A release that works.
"$release" "$work/show" "$work/out/rel" >"$work/made" 2>&1 || { cat "$work/made"; exit 1; }
rel=$work/out/rel
check "tarball made" test -s "$work/out/rel.tar.gz"
check "tarball holds the folder" bash -c "tar -tzf '$work/out/rel.tar.gz' | grep -qx 'rel/lib/libSDL2-2.0.so.0'"
check "README.txt names title and group" bash -c "grep -q '^morrowen' '$rel/README.txt' && grep -q 'KELVAR' '$rel/README.txt'"
check "player's run path" bash -c "readelf -d '$rel/morrowen' | grep -q 'RUNPATH.*\\\$ORIGIN/lib'"
check "player stripped" bash -c "! readelf -S '$rel/morrowen' | grep -q '\\.symtab'"
check "SDL comes from the release" bash -c "ldd '$rel/morrowen' | grep -q 'libSDL2-2.0.so.0 => $rel/lib/'"
check "GLU is carried" test -f "$rel/lib/libGLU.so.1"
check "libc is not carried" test ! -e "$rel/lib/libc.so.6"
check "nothing missing" bash -c "! ldd '$rel/morrowen' '$rel'/lib/* | grep -q 'not found'"

# A disk that really fills, where not even an error message can be written beside OUT_DIR: a
# small file system of its own (root only; in a mount namespace of its own, so that nothing
# outlives the test). Too small for the libraries, then big enough for the folder but not
# for the tarball. The line still says why.
full_disk() { # what, expected text, size in MB
  local what=$1 text=$2 err=$work/err left
  mkdir -p "$work/full"
  : >"$err"
  # shellcheck disable=SC2016 # expanded by the inner shell
  left=$(unshare -m bash -c 'mount -t tmpfs -o "size=$1m" tmpfs "$2" || { echo "no mount"; exit; }
    "$3" "$4" "$2/rel" 2>"$5" >/dev/null && echo "made it"; ls -A "$2"' \
    _ "$3" "$work/full" "$release" "$work/show" "$err")
  check "$what: non-zero exit and nothing left" test -z "$left"
  check "$what: one line" test "$(wc -l <"$err")" -eq 1
  check "$what: says why" grep -q "$text.*: No space left on device" "$err"
  [ -z "$left" ] && grep -q "$text.*: No space left on device" "$err" || echo "$left$(cat "$err")"
}
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
  full_disk "full disk while copying" "cannot copy" 20
  full_disk "full disk while packing" "cannot pack" \
    $(($(du -sm "$rel" | cut -f1) + $(du -sm "$work/out/rel.tar.gz" | cut -f1) / 2))
else
  echo "skipped: a full file system of its own needs root and mount namespaces"
fi
# From another folder, no --data: the frames are the build tree's.
(cd "$work/elsewhere" && "$rel/play.sh" --mode 640x480 --capture "$work/rel-frames" --fps 1 \
  --from 30000 --to 33000 >/dev/null 2>&1)
check "release plays from elsewhere" test -f "$work/rel-frames/frame_000002.png"
# As README.txt says: the log is written where the player was started, not in the release.
check "log in the folder it was started from" bash -c "test -s '$work/elsewhere/morrowen.log' && test ! -e '$rel/morrowen.log'"
(cd "$work/elsewhere" && "$build/morrowen" --data "$work/show" --mode 640x480 --capture \
  "$work/ref-frames" --fps 1 --from 30000 --to 33000 --log "$work/ref.log" >/dev/null 2>&1)
check "same frames as the build tree" diff -q <(cd "$work/rel-frames" && sha256sum *.png) \
  <(cd "$work/ref-frames" && sha256sum *.png)
[ $failures -eq 0 ] && rm -rf "$work"
exit $((failures > 0))
