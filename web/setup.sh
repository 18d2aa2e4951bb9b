#!/usr/bin/env bash
# Installs the browser build's tools and builds the libraries it needs for
# WebAssembly from Debian's own source packages, into a cache folder outside
# the checkout. Each step is skipped when its result is already there.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
CACHE="${ZV_WEB_CACHE:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/zorvane-web}"
JOBS="${ZV_WEB_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}"
SYSROOT="$CACHE/sysroot"
# Optimised emscripten links need acorn, which Debian ships outside node's path.
export NODE_PATH=/usr/share/nodejs

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"
  else echo "zv: need root (or sudo) to install packages" >&2; exit 1; fi
}

need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "zv: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

packages=(emscripten chromium dpkg-dev libstb-dev nlohmann-json3-dev libglm-dev ca-certificates)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
need_packages "${packages[@]}"

mkdir -p "$CACHE/src" "$SYSROOT/include" "$SYSROOT/lib"

# Source packages need a deb-src line; add one beside the system's own lists.
fetch_source() {
  local pkg="$1"
  local dir
  dir="$(find "$CACHE/src" -maxdepth 1 -type d -name "$pkg-*" | head -n1)"
  if [ -n "$dir" ]; then echo "$dir"; return 0; fi
  if ! (cd "$CACHE/src" && apt-get source -qq "$pkg" >&2); then
    local list=/etc/apt/sources.list.d/zorvane-deb-src.sources
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | as_root tee "$list" >/dev/null
    else
      grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | as_root tee "${list%.sources}.list" >/dev/null
    fi
    as_root apt-get update -qq
    (cd "$CACHE/src" && apt-get source -qq "$pkg" >&2)
  fi
  find "$CACHE/src" -maxdepth 1 -type d -name "$pkg-*" | head -n1
}

# Bullet: only the three libraries the engine links, single precision.
if [ ! -f "$SYSROOT/lib/libBulletDynamics.a" ]; then
  src="$(fetch_source bullet)"
  rm -rf "$CACHE/build-bullet"
  emcmake cmake -S "$src" -B "$CACHE/build-bullet" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$SYSROOT" -DUSE_DOUBLE_PRECISION=OFF -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_BULLET3=OFF -DINSTALL_LIBS=ON \
    -DCMAKE_CXX_FLAGS="-O2" >/dev/null
  cmake --build "$CACHE/build-bullet" -j "$JOBS" --target BulletDynamics BulletCollision LinearMath
  for lib in BulletDynamics BulletCollision LinearMath; do
    cp "$(find "$CACHE/build-bullet" -name "lib$lib.a" | head -n1)" "$SYSROOT/lib/"
  done
  rm -rf "$SYSROOT/include/bullet"
  mkdir -p "$SYSROOT/include/bullet"
  (cd "$src/src" && find . -name '*.h' -exec cp --parents {} "$SYSROOT/include/bullet/" \;)
fi

# stb: Debian ships the implementations inside its headers; compile them once.
if [ ! -f "$SYSROOT/lib/libstb.a" ]; then
  impl="$CACHE/build-stb/stb_impl.c"
  mkdir -p "$CACHE/build-stb"
  cat > "$impl" <<'C'
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#include <stb_vorbis.h>
C
  emcc -O2 -isystem /usr/include/stb -c "$impl" -o "$CACHE/build-stb/stb_impl.o"
  emar rcs "$SYSROOT/lib/libstb.a" "$CACHE/build-stb/stb_impl.o"
fi

# Header-only libraries: a folder holding just them, so the wasm build never
# sees the rest of /usr/include.
for h in nlohmann glm stb; do
  [ -e "$SYSROOT/include/$h" ] || ln -s "/usr/include/$h" "$SYSROOT/include/$h"
done

# The browser test's driver, pinned by the committed lock file.
if [ ! -d "$HERE/node_modules/puppeteer-core" ]; then
  (cd "$HERE" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
echo "zv: web libraries ready in $CACHE"
