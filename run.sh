#!/usr/bin/env bash
# Sets up, builds and starts Vendrika on the embedded store: the desktop window when a display
# exists, otherwise the server on the address of VENDRIKA_LISTEN (default 127.0.0.1:8080) with
# the data folder of VENDRIKA_DATA (default ~/.local/share/vendrika). Both read every VENDRIKA_*
# setting themselves.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh vendrika vendrika-server
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/main/vendrika
fi
exec build/src/main/vendrika-server
