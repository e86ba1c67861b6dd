#!/usr/bin/env bash
# test.sh -- install what is missing, build, and run every test headless
# (Xvfb with Mesa's software renderer). Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j "$(nproc)"

export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
cd "$BUILD_DIR"
# One test at a time: tests write fixtures under the shared temporary folder, and the GL
# ones share one X server.
xvfb-run -a -s "-screen 0 1600x1200x24" \
  ctest --output-on-failure --timeout 600 "$@"
