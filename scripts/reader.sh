#!/usr/bin/env bash
# Runs the reader: the desktop window where there is a display, else the web
# app served on 127.0.0.1 as a static host serves it (its address is
# printed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/native/shell/tovanel ] && [ -z "${TOVANEL_WEB:-}" ]; then
  exec build/native/shell/tovanel "$@"
fi
exec node scripts/serve.mjs --host --port "${PORT:-8080}"
