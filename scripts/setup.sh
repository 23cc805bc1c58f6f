#!/usr/bin/env bash
# Installs what building, running and testing Tovanel need, from Debian's
# packages and the npm registry only. Safe to run again: it installs only
# what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git
  node-acorn
  emscripten clang-14 libclang-rt-14-dev
  libgtest-dev googletest libbenchmark-dev
  nlohmann-json3-dev libboost1.81-dev libxxhash-dev zlib1g-dev liblzma-dev libbrotli-dev libarchive-dev libpugixml-dev libsword-dev
  libssl-dev unicode-data
  libsodium-dev minisign dpkg-dev desktop-file-utils libglib2.0-bin
  libwebkit2gtk-4.1-dev webkit2gtk-driver xvfb xauth imagemagick gperf x11-utils dbus-daemon
  librsvg2-bin libsecret-1-dev gnome-keyring libsecret-tools
  chromium
  libsqlite3-dev libpq-dev postgresql-15 libcurl4-openssl-dev python3-aiosmtpd
  python3-botocore python3-cryptography
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js and npm: the machine's own (version 20 or later) when present,
# else Debian's.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# node_modules follows package-lock.json; reinstall only when the lock changed.
stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
node scripts/vendor.mjs
