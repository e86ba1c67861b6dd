#!/usr/bin/env bash
# fuzz.sh [SECONDS] -- build the libFuzzer targets with clang in build-fuzz and run each for
# SECONDS (default 60), one after another, from its seed corpus plus the generated show's
# files. A crashing input is left in build-fuzz/findings/<target>/; keep it under
# tests/fuzz/findings/<target>/ once fixed so that the test suite runs it. FUZZ_TARGETS picks
# targets; FUZZ_ARGS adds libFuzzer options (-fork=1 -ignore_crashes=1 goes on past a fault
# that is not ours to fix).
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-60}
BUILD_DIR=${BUILD_DIR:-build-fuzz}
TARGETS=${FUZZ_TARGETS:-"scene fex ife tl audio showfile fexjson import"}
bash scripts/setup-deps.sh
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMORROWEN_FUZZ=ON -DMORROWEN_BENCH=OFF -DMORROWEN_TESTS=ON
# grvtool dumps the show's effect projects as JSON for the fexjson seeds.
TOOLS="showmaker"
case " $TARGETS " in *" fexjson "*) TOOLS="$TOOLS grvtool" ;; esac
cmake --build "$BUILD_DIR" -j "$(nproc)" --target $TOOLS $(for t in $TARGETS; do echo "${t}_fuzz"; done)

# The generated show is the richest seed: every file kind the program reads.
SHOW="$BUILD_DIR/show"
[ -f "$SHOW/data/part1.fex" ] || "$BUILD_DIR/showmaker" "$SHOW" >/dev/null
seed_from_show() { # target, then globs of show files
  local t=$1; shift
  for g in "$@"; do
    for f in $SHOW/$g; do [ -f "$f" ] && cp "$f" "$BUILD_DIR/corpus/$t/show_$(basename "$f")"; done
  done
  return 0
}
seed_fex_dumps() { # each effect project of the show as "fex build" JSON, by name and raw
  for f in $SHOW/data/*.fex; do
    local n
    n=$(basename "$f" .fex)
    "$BUILD_DIR/grvtool" fex dump "$f" >"$BUILD_DIR/corpus/fexjson/show_$n.json"
    "$BUILD_DIR/grvtool" fex dump "$f" --raw >"$BUILD_DIR/corpus/fexjson/show_${n}_raw.json"
  done
}

export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for t in $TARGETS; do
  mkdir -p "$BUILD_DIR/corpus/$t" "$BUILD_DIR/findings/$t"
  cp tests/fuzz/corpus/$t/* "$BUILD_DIR/corpus/$t/" 2>/dev/null || true
  case $t in
    scene) seed_from_show scene 'data/*.grv' ;;
    fex) seed_from_show fex 'data/*.fex' ;;
    ife) seed_from_show ife 'data/*.ife' ;;
    tl) seed_from_show tl 'textures/*' 'data/*.jpg' ;;
    audio) ;; # the show's music is megabytes: tests/fuzz holds its first pages
    showfile) seed_from_show showfile 'data/show.json' ;;
    fexjson) seed_fex_dumps ;;
    import) ;; # small hand-written models, one per format, in tests/fuzz
  esac
  # The asset library's readers slow down steeply with size: models stay small.
  max_len=262144
  [ "$t" = import ] && max_len=16384
  bin=$(realpath "$(find "$BUILD_DIR" -name "${t}_fuzz" -type f -perm -u+x | head -1)")
  corpus=$(realpath "$BUILD_DIR/corpus/$t")
  findings=$(realpath "$BUILD_DIR/findings/$t")
  echo "fuzz.sh: $t for ${SECONDS_EACH}s ($bin)"
  # Runs in the findings folder: libFuzzer writes crash-*, leak-*, timeout-* files there.
  set +e
  # The prefix is absolute: targets that read files by path move to a temporary folder.
  (cd "$findings" &&
    "$bin" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" \
      -max_len="$max_len" -print_final_stats=1 ${FUZZ_ARGS:-} "$corpus") >"$BUILD_DIR/fuzz-$t.log" 2>&1
  rc=$?
  set -e
  # The last status line (executions, cov: edges reached, ft: features), then any report.
  grep -E '^#[0-9]+' "$BUILD_DIR/fuzz-$t.log" | tail -n 1 || true
  grep -E 'ERROR|SUMMARY|stat::number_of_executed_units' "$BUILD_DIR/fuzz-$t.log" | tail -n 8 || true
  if [ $rc -ne 0 ]; then
    echo "fuzz.sh: $t FAILED (exit $rc), see $BUILD_DIR/fuzz-$t.log"
    status=1
  fi
done
exit $status
