#!/usr/bin/env bash
# Installs every system and npm dependency Vendrika needs. Safe to run again: it installs only
# what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config gperf brotli
  libboost-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libbrotli-dev libsodium-dev
  libcurl4-openssl-dev libxlsxwriter-dev libqrencode-dev libpng-dev libjpeg-dev libzxing-dev libvips-dev
  libgumbo-dev libbluetooth-dev bluez libwebkit2gtk-4.1-dev libgtest-dev libgmock-dev libbenchmark-dev
  postgresql chromium fonts-noto-color-emoji xvfb xauth openbox wmctrl xdotool unzip sqlite3
)

# Node.js may come from elsewhere than Debian (with its own npm); only a machine without it
# gets Debian's.
command -v node >/dev/null && command -v npm >/dev/null || APT_PACKAGES+=(nodejs npm)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The npm libraries the UI embeds and the browser-test driver.
if [ ! -d web/node_modules ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
fi
