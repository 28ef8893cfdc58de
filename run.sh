#!/usr/bin/env bash
# Sets up, builds and starts Vendrika on the embedded store: the desktop window when a display
# exists, otherwise the server on http://127.0.0.1:8080.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh vendrika vendrika-server
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/main/vendrika
fi
data=${VENDRIKA_DATA:-$HOME/.local/share/vendrika}
echo "Vendrika is at http://127.0.0.1:8080 (data in $data)"
exec build/src/main/vendrika-server --listen "${VENDRIKA_LISTEN:-127.0.0.1:8080}" --data "$data"
