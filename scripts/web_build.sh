#!/usr/bin/env bash
# Builds the browser game into build/web/: the page, and the game twice, in mt/ with worker
# threads (for a cross-origin isolated page) and in st/ without (for any other). The page picks
# one. JOBS: parallel compiles. Each variant keeps its own build tree, so a second run compiles
# only what changed.
set -eu
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
# Debian's Emscripten finds its node modules there.
export NODE_PATH=/usr/share/nodejs
for variant in mt st; do
  tree=build/web-$([ $variant = mt ] && echo threads || echo nothreads)
  threads=$([ $variant = mt ] && echo ON || echo OFF)
  if [ ! -f $tree/build.ninja ]; then
    emcmake cmake -S web -B $tree -G Ninja -DCMAKE_BUILD_TYPE=Release -DOREBASE_WEB_THREADS=$threads > /dev/null
  fi
  cmake --build $tree -j "$jobs"
  mkdir -p build/web/$variant
  for f in $tree/*.js $tree/*.wasm $tree/*.data; do
    [ -e "$f" ] && cp -p "$f" build/web/$variant/
  done
done
cp -p web/*.html web/page.js build/web/
size() { du -cb "$@" | tail -1 | cut -f1; }
echo "build/web/: $(ls build/web/*.html | wc -l) pages; per variant, what a player downloads:"
for variant in mt st; do
  echo "  $variant: $(( $(size build/web/$variant/*) / 1024 )) KiB"
done
