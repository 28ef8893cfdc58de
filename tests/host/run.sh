#!/usr/bin/env bash
# The desktop window test: runs session.sh on a virtual 1280x1024 display. With RUN_COMMAND
# (the checkout's ./run.sh) the first window is opened through it, as a new user would.
# Usage: tests/host/run.sh BUILD_DIR [RUN_COMMAND]
set -euo pipefail
build=$(cd "${1:?usage: tests/host/run.sh BUILD_DIR}" && pwd)
if [ ! -x "$build/src/main/vendrika" ]; then
  echo "host: $build/src/main/vendrika is not built"
  echo "0 passed, 1 failed"
  exit 1
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$(dirname "$0")/session.sh" "$build" "${2:-}"
