#!/usr/bin/env bash
# Builds everything: the core natively with tests and benchmarks, the data
# build and its output frontend/bible/, the desktop shell, and the core as
# WebAssembly into frontend/src/wasm/.
set -euo pipefail
cd "$(dirname "$0")/.."
export NODE_PATH=/usr/share/nodejs
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native
