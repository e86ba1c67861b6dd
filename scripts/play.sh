#!/usr/bin/env bash
# play.sh -- install what is missing, build, make the show's data if it is not there,
# and play the show. Arguments go to the program (for example: -debug --mode 800x600).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$(nproc)"

SHOW_DIR=${MORROWEN_DATA:-$PWD/show}
if [ ! -f "$SHOW_DIR/data/part1.fex" ]; then
  if [ -x "$BUILD_DIR/showmaker" ]; then
    "$BUILD_DIR/showmaker" "$SHOW_DIR"
  else
    echo "play.sh: the show's data generator (showmaker) is not built yet;" >&2
    echo "play.sh: the program will start and report the missing data." >&2
  fi
fi
exec "$BUILD_DIR/morrowen" "$@" --data "$SHOW_DIR"
