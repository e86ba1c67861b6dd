#!/usr/bin/env bash
# soak.sh -- long runs that show leaks: files reloaded over and over while a part loops, an
# hour of show time with no edits, and (with --sanitize) the same under ASan and UBSan.
#
#   scripts/soak.sh [--reloads N] [--hour] [--sanitize] [--build-dir DIR] [--work DIR]
#                   [--sanitized-build]
#
# Reload soak (always): the generated show plays part 2 in a loop with -debug --watch on a
# virtual clock, stopping every two frames (--script stop) while this script rewrites, in
# turn, a texture (lattice.tga), the scene (hall.grv), an interface file (fade.ife) and the
# effect project (part2.fex), N times in all (default 1000), each in one of two versions;
# every 50th write is a broken file, which must be refused, and the next good one taken.
# After each reload the program logs "[debug] resources: ..." (RSS, open files, tagged
# memory, live GL textures and buffers, texture-manager nodes). From the 100th reload on
# none of these may keep growing: at the end, after the same version of every file as at
# reload 100, every count must be equal and RSS within 8 MB. A frame taken after the last
# edit must show it.
#
# --hour: an hour of show time looping part 2 with no edits (one frame per second of show
# time), F5 every minute; from minute 10 to 60, RSS within 8 MB and counts equal.
# --sanitize: builds the sanitizer build (build-asan) and runs the whole show at 10 frames/s
# through --profile and the reload soak under it (leak check at exit included).
# --sanitized-build: the programs in --build-dir are sanitizer builds (the suite's short
# soak in build-asan): RSS is not bounded there, as ASan holds freed memory in quarantine;
# every count still is.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

RELOADS=1000
HOUR=0
SANITIZE=0
SANITIZED=0
BUILD_DIR=""
WORK=""
while [ $# -gt 0 ]; do
  case $1 in
    --reloads) RELOADS=$2; shift 2 ;;
    --hour) HOUR=1; shift ;;
    --sanitize) SANITIZE=1; SANITIZED=1; shift ;;
    --sanitized-build) SANITIZED=1; shift ;;
    --build-dir) BUILD_DIR=$2; shift 2 ;;
    --work) WORK=$2; shift 2 ;;
    *) echo "soak.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
RSS_BOUND_KB=8192

if [ -z "$BUILD_DIR" ]; then
  if [ $SANITIZE = 1 ]; then BUILD_DIR=build-asan; else BUILD_DIR=build; fi
  if [ ! -x "$BUILD_DIR/morrowen" ]; then
    if [ $SANITIZE = 1 ]; then bash scripts/sanitize.sh -R '^$' >/dev/null
    else bash scripts/test.sh -R '^$' >/dev/null; fi
  fi
fi
BUILD_DIR=$(realpath "$BUILD_DIR")
WORK=${WORK:-$(mktemp -d /tmp/morrowen-soak-XXXXXX)}
mkdir -p "$WORK"
WORK=$(realpath "$WORK")
export SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
# Headless: SDL's offscreen window system, or with --sanitize an X server of its own, since
# the EGL libraries behind offscreen leave blocks at exit whose stacks end in unloaded code
# (LeakSanitizer reports them and no suppression can name them).
GL_RUN=()
if [ $SANITIZE = 1 ] && command -v xvfb-run >/dev/null; then
  GL_RUN=(xvfb-run -a -s "-screen 0 1024x768x24")
  unset SDL_VIDEODRIVER
else
  export SDL_VIDEODRIVER=offscreen
fi
if [ $SANITIZE = 1 ]; then
  export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
MORROWEN="$BUILD_DIR/morrowen"
GRVTOOL="$BUILD_DIR/grvtool"

fail() { echo "soak.sh: FAILED: $*" >&2; exit 1; }

# The generated show, made once per work folder; each run starts from a fresh copy.
if [ ! -f "$WORK/original/data/part2.fex" ]; then
  rm -rf "$WORK/original"
  "$BUILD_DIR/showmaker" "$WORK/original" >/dev/null
fi
SHOW=$WORK/show
rm -rf "$SHOW" && cp -a "$WORK/original" "$SHOW"

# Two good versions and one broken version of each file, made beside the show.
V=$WORK/versions
rm -rf "$V" && mkdir -p "$V"
make_versions() {
  local d=$SHOW/data t=$SHOW/textures
  cp "$t/lattice.tga" "$V/tex_a"
  cp "$t/lattice.tga" "$V/tex_b"
  # A white band over the first rows of the picture (pixels start after the 18-byte header).
  head -c 4096 /dev/zero | tr '\0' '\377' | dd of="$V/tex_b" bs=1 seek=18 conv=notrunc status=none
  head -c 100 "$t/lattice.tga" >"$V/tex_broken"

  cp "$d/hall.grv" "$V/scene_a"
  "$GRVTOOL" config "$d/hall.grv" "$V/hall.cfg" >/dev/null
  sed -i 's/^\(material(floor)\.diffuse\)=.*/\1=1.0000,0.1000,0.1000/' "$V/hall.cfg"
  "$GRVTOOL" apply "$d/hall.grv" "$V/hall.cfg" "$V/scene_b" >/dev/null
  head -c 200 "$d/hall.grv" >"$V/scene_broken"

  cp "$d/fade.ife" "$V/ife_a"
  # The second version draws a red layer where the first draws white.
  sed 's/^0 512 384 1 0 1024 768 255 255 255 255/0 512 384 1 0 1024 768 255 0 0 255/' \
    "$d/fade.ife" >"$V/ife_b"
  printf '2\nbroken\n' >"$V/ife_broken"

  cp "$d/part2.fex" "$V/fex_a"
  cp "$d/part2.fex" "$V/fex_b"
  # Another first letter of the project's name: other bytes, the same picture.
  printf 'Q' | dd of="$V/fex_b" bs=1 seek=1 conv=notrunc status=none
  head -c 100 "$d/part2.fex" >"$V/fex_broken"
  cmp -s "$V/tex_a" "$V/tex_b" && fail "the texture versions are the same"
  cmp -s "$V/scene_a" "$V/scene_b" && fail "the scene versions are the same"
  cmp -s "$V/ife_a" "$V/ife_b" && fail "the interface versions are the same"
  cmp -s "$V/fex_a" "$V/fex_b" && fail "the project versions are the same"
  return 0
}
make_versions
target_of() {
  case $1 in
    tex) echo "$SHOW/textures/lattice.tga" ;;
    scene) echo "$SHOW/data/hall.grv" ;;
    ife) echo "$SHOW/data/fade.ife" ;;
    fex) echo "$SHOW/data/part2.fex" ;;
  esac
}
# Replaced in one step, as editors and the tools save, so the watch never sees half a file.
put() { # kind version
  local target
  target=$(target_of "$1")
  cp "$V/${1}_$2" "$target.soak-new"
  mv "$target.soak-new" "$target"
}
for k in tex scene ife fex; do put $k a; done

# "[debug] resources: rss R kB, fds F, tagged memory M bytes, GL textures T, GL buffers B,
# texture nodes N" -> "R F M T B N"
resources_of() { sed -n 's/.*\[debug\] resources: rss \([0-9]*\) kB, fds \([0-9]*\), tagged memory \([0-9]*\) bytes, GL textures \([0-9]*\), GL buffers \([0-9]*\), texture nodes \([0-9]*\).*/\1 \2 \3 \4 \5 \6/p' "$1"; }

# Compares two resource samples: counts equal, RSS within the bound. $3 names the check.
compare() {
  read -r r1 f1 m1 t1 b1 n1 <<<"$1"
  read -r r2 f2 m2 t2 b2 n2 <<<"$2"
  echo "soak.sh: $3: rss $r1 -> $r2 kB, fds $f1 -> $f2, tagged memory $m1 -> $m2 bytes," \
    "GL textures $t1 -> $t2, GL buffers $b1 -> $b2, texture nodes $n1 -> $n2"
  [ "$f1" = "$f2" ] || fail "$3: open files grew from $f1 to $f2"
  [ "$m1" = "$m2" ] || fail "$3: tagged memory went from $m1 to $m2 bytes"
  [ "$t1" = "$t2" ] || fail "$3: live GL textures went from $t1 to $t2"
  [ "$b1" = "$b2" ] || fail "$3: live GL buffers went from $b1 to $b2"
  [ "$n1" = "$n2" ] || fail "$3: texture nodes went from $n1 to $n2"
  if [ $SANITIZED = 0 ]; then
    [ $((r2 - r1)) -le $RSS_BOUND_KB ] || fail "$3: RSS grew by $((r2 - r1)) kB (bound $RSS_BOUND_KB kB)"
  fi
}

# Keys that bring the show to part 2 (24 to 48 s) and loop it: five times 5 s forward, L.
TO_PART2="0:key pagedown; 1:key pagedown; 2:key pagedown; 3:key pagedown; 4:key pagedown; 5:key l"

reload_soak() {
  local n=$RELOADS first=8 log=$WORK/reload.log out=$WORK/reload.out ctl=$WORK/ctl
  # Every 50th reload (the 25th, 75th, ...) is first tried with a broken file.
  local broken=$(((n + 25) / 50)) steps i
  steps=$((n + broken))
  # A stop every two frames: this script edits while the program waits, the watch takes the
  # change in the next frame.
  local script="$TO_PART2"
  for ((i = 0; i <= steps; i++)); do script+="; $((first + 2 * i)):stop"; done
  # Then, paused: a shot, the scene's other version and a shot, the scene back and a shot.
  local last=$((first + 2 * steps))
  script+="; $((last + 1)):key space; $((last + 3)):key f12; $((last + 5)):stop"
  script+="; $((last + 7)):key f12; $((last + 9)):stop; $((last + 11)):key f12"
  script+="; $((last + 13)):key escape"
  rm -f "$ctl" "$log" && mkfifo "$ctl"
  rm -f "$WORK"/shot_*.png
  (cd "$WORK" && exec "${GL_RUN[@]}" "$MORROWEN" -debug --watch --data "$SHOW" --mode 640x480 \
    --frame-step 40 --log "$log" --script "$script" <"$ctl" >"$out" 2>&1) &
  local pid=$!
  exec 3>"$ctl"
  wait_stop() { # the stop at frame $1
    local tries=0
    until grep -q "script: stopped at frame $1\$" "$out"; do
      kill -0 $pid 2>/dev/null || { cat "$out" >&2; fail "the program ended before frame $1"; }
      tries=$((tries + 1))
      [ $tries -lt 6000 ] || fail "no stop at frame $1 after 10 minutes"
      sleep 0.1
    done
  }
  local step=0 reloads=0
  # Writes one version, lets the program run to the next stop and checks what it said.
  write() { # kind version expected-reload-line
    put "$1" "$2"
    echo >&3
    step=$((step + 1))
    wait_stop $((first + 2 * step))
    reloads=$((reloads + 1))
    local said count
    count=$(grep -c '\[debug\] reload:' "$log" || true)
    said=$(grep '\[debug\] reload:' "$log" | tail -n 1)
    [ "$count" = $reloads ] || fail "write $step ($1, $2): $count reloads logged, expected $reloads"
    [[ $said == *"$3" ]] || fail "write $step ($1, $2): \"$said\", expected \"...$3\""
  }
  local kinds=(tex scene ife fex) at100="" atEnd="" endAt version kind
  # The last reload with the same versions of every file as the 100th (8 writes a cycle).
  endAt=$((100 + 8 * ((n - 100) / 8)))
  wait_stop $first
  for ((i = 1; i <= n; i++)); do
    kind=${kinds[$(((i - 1) % 4))]}
    if ((i % 50 == 25)); then write "$kind" broken "with problems"; fi
    # Each kind alternates b, a, b, ... over its own writes (the show starts with a).
    version=$([ $(((i - 1) / 4 % 2)) = 0 ] && echo b || echo a)
    write "$kind" "$version" "reload: 1 file"
    if ((i == 100)); then at100=$(resources_of "$log" | tail -n 1); fi
    if ((i == endAt)); then atEnd=$(resources_of "$log" | tail -n 1); fi
    if ((i % 100 == 0)); then
      echo "soak.sh: $i reloads: $(resources_of "$log" | tail -n 1)"
    fi
  done
  echo "soak.sh: $n files reloaded in turn, $broken broken ones refused and the next taken"
  local now other
  now=$([ "$(cmp -s "$SHOW/data/hall.grv" "$V/scene_a" && echo a)" = a ] && echo a || echo b)
  other=$([ $now = a ] && echo b || echo a)
  echo >&3
  wait_stop $((last + 5))
  put scene $other
  echo >&3
  wait_stop $((last + 9))
  put scene $now
  echo >&3
  exec 3>&-
  wait $pid || fail "the program ended with $? after the reloads"
  if [ "$n" -ge 100 ]; then
    compare "$at100" "$atEnd" "reload soak, reload 100 against reload $endAt"
  fi
  # The picture follows the edits: the scene's other version changes the paused frame, and
  # putting it back gives the same frame again.
  local shots
  mapfile -t shots < <(ls "$WORK"/shot_*.png 2>/dev/null)
  [ ${#shots[@]} = 3 ] || fail "expected 3 screenshots, found ${#shots[@]}"
  # Mean differences in levels: part 2's noise overlay alone moves a paused frame by about
  # 2.5 levels, the floor's other colour by about 13.
  local edited back
  edited=$("$BUILD_DIR/tests/soak/image_diff" "${shots[0]}" "${shots[1]}")
  back=$("$BUILD_DIR/tests/soak/image_diff" "${shots[0]}" "${shots[2]}")
  echo "soak.sh: mean difference of the frame: $edited levels with the edited scene, $back" \
    "with it put back"
  awk "BEGIN { exit !($edited > $back + 5) }" || fail "the scene's edit did not reach the picture"
  awk "BEGIN { exit !($back < 5) }" || fail "the scene put back does not give the same picture"
}

hour_soak() {
  local log=$WORK/hour.log script="$TO_PART2" i
  # One frame per second of show time: 3600 frames loop part 2 for an hour; F5 every
  # minute logs the resources.
  for ((i = 60; i <= 3600; i += 60)); do script+="; $i:key f5"; done
  script+="; 3605:key escape"
  "${GL_RUN[@]}" "$MORROWEN" -debug --data "$SHOW" --mode 640x480 --frame-step 1000 --log "$log" \
    --script "$script" >/dev/null 2>&1 || fail "the hour's run ended with $?"
  # The first minutes fill the renderer's and the driver's pools (RSS rises for about 150
  # frames of part 2): the bound holds from minute 10 on.
  local first settled last
  first=$(resources_of "$log" | head -n 1)
  settled=$(resources_of "$log" | sed -n 10p)
  last=$(resources_of "$log" | tail -n 1)
  echo "soak.sh: an hour of show time, minute 1: $first"
  compare "$settled" "$last" "an hour of show time, minute 10 against minute 60"
}

profile_whole_show() {
  "${GL_RUN[@]}" "$MORROWEN" --data "$SHOW" --mode 640x480 --log "$WORK/profile.log" \
    --profile "$WORK/profile.json" --fps 10 >/dev/null 2>"$WORK/profile.err" ||
    { tail -n 20 "$WORK/profile.err" >&2; fail "the whole show under --profile ended with $?"; }
  grep -q 'ERROR: \|runtime error' "$WORK/profile.err" && fail "sanitizer report, see $WORK/profile.err"
  echo "soak.sh: whole show at 10 frames/s: $(grep -o '"t":' "$WORK/profile.json" | wc -l) frames, no sanitizer report"
}

if [ $SANITIZE = 1 ]; then profile_whole_show; fi
reload_soak
if [ $HOUR = 1 ]; then hour_soak; fi
echo "soak.sh: passed (work folder $WORK)"
