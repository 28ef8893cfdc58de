#!/usr/bin/env bash
# Configures (once) and builds Vendrika with Ninja into build/ (or $BUILD_DIR): every target, or
# only the targets named (scripts/build.sh vendrika vendrika-server).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# Compiler cache hits across clones: paths are hashed relative to the checkout.
export CCACHE_BASEDIR="$PWD"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
if (($#)); then
  cmake --build "$BUILD_DIR" --target "$@"
else
  cmake --build "$BUILD_DIR"
fi
