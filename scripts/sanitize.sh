#!/usr/bin/env bash
# sanitize.sh -- build everything with AddressSanitizer and UBSan in its own folder and run
# the whole test suite under it, headless. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
BUILD_DIR=${BUILD_DIR:-build-asan}
# gcc by default: clang would also build the fuzz targets, which the suite does not run.
CC=${CC:-gcc} CXX=${CXX:-g++} cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DMORROWEN_SANITIZE=ON -DMORROWEN_BENCH=OFF \
  ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j "$(nproc)"

export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# Leaks inside the system's GL, X and audio libraries are theirs, not ours.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$BUILD_DIR"
# One test at a time, as in test.sh: tests share the temporary folder and one X server.
run() { xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure --timeout 1200 "$@"; }
if [ $# -gt 0 ]; then
  run "$@"
  exit
fi
# The setup dialog opens and closes SDL's video system, which unloads libraries that
# leave 112 bytes behind; their allocation stacks end in the unloaded code, so no
# suppression can name them. Those tests run with the leak check off, everything else with
# it on (their ASan and UBSan checks stay on).
status=0
run -E '^SetupDialog\.' || status=1
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" run -R '^SetupDialog\.' || status=1
exit $status
