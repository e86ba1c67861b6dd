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
  echo "play.sh: making the show's data in $SHOW_DIR"
  "$BUILD_DIR/showmaker" "$SHOW_DIR"
fi
exec "$BUILD_DIR/morrowen" "$@" --data "$SHOW_DIR"
