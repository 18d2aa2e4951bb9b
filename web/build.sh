#!/usr/bin/env bash
# Builds the browser version of the game to build/web/: the page, its script,
# the wasm and the packed assets. Needs `./zv setup web` first.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
CACHE="${ZV_WEB_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/zorvane-web}"
JOBS="${ZV_WEB_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}"
export NODE_PATH=/usr/share/nodejs  # acorn, for emscripten's optimised output
if [ ! -f "$CACHE/sysroot/lib/libBulletDynamics.a" ] || ! command -v emcmake >/dev/null; then
  echo "zv: the browser libraries are missing; run ./zv setup web" >&2
  exit 1
fi
OBJ="$ROOT/build/web-cmake"
OUT="$ROOT/build/web"
if [ ! -f "$OBJ/build.ninja" ]; then
  emcmake cmake -S "$ROOT" -B "$OBJ" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 \
    -DZV_WEB_SYSROOT="$CACHE/sysroot" >/dev/null
fi
cmake --build "$OBJ" -j "$JOBS"
mkdir -p "$OUT"
cp "$OBJ/zorvane.js" "$OBJ/zorvane.wasm" "$OBJ/zorvane.data" "$ROOT/web/page/index.html" "$ROOT/web/page/page.js" "$OUT/"
echo "zv: the page is in $OUT ($(du -k "$OUT/zorvane.wasm" | cut -f1) KiB wasm)"
