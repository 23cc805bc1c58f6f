#!/usr/bin/env bash
# Builds the S3-compatible server the sync tests run against (SeaweedFS,
# from the Go module proxy) once, into a cache outside the tree, and prints
# the path of its binary. Later runs find the binary and build nothing.
set -euo pipefail
version=v0.0.0-20261109003541-7506e5f91cd6
cache="${TOVANEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tovanel}/seaweedfs-$version"
bin="$cache/weed"
if [ ! -x "$bin" ]; then
  command -v go >/dev/null || { echo "seaweedfs: needs Go (golang-go) to build" >&2; exit 1; }
  mkdir -p "$cache"
  # Its go.mod has a replace directive, so `go install mod@version` is
  # refused: download the module and build inside it.
  dir=$(go mod download -json "github.com/seaweedfs/seaweedfs@$version" | sed -n 's/^[[:space:]]*"Dir": "\(.*\)",$/\1/p')
  [ -n "$dir" ] || { echo "seaweedfs: download failed" >&2; exit 1; }
  (cd "$dir" && nice go build -trimpath -ldflags='-s -w' -o "$bin.partial" ./weed) >&2
  mv "$bin.partial" "$bin"
fi
echo "$bin"
