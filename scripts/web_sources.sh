#!/usr/bin/env bash
# Fetches the Debian source packages of the browser build's libraries (SDL2, SQLite,
# Recast/Detour, Dear ImGui) into DIR (default build/web-deps) through a private sources list,
# so the system's own lists stay as they are, and makes SQLite's one-file amalgamation. What is
# already there is kept: a second run fetches nothing.
set -eu
dir=${1:-build/web-deps}
mkdir -p "$dir/apt/lists/partial" "$dir/src"
dir=$(cd "$dir" && pwd)
packages=(libsdl2 sqlite3 recastnavigation imgui)
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
if [ ! -f "$dir/src/fetched.stamp" ]; then
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $release main" \
    > "$dir/apt/sources.list"
  apt_opts=(-o "Dir::Etc::SourceList=$dir/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
            -o "Dir::State::Lists=$dir/apt/lists" -o APT::Sandbox::User=root)
  apt-get "${apt_opts[@]}" update -qq
  (cd "$dir/src" && apt-get "${apt_opts[@]}" source -qq "${packages[@]}" > /dev/null)
  touch "$dir/src/fetched.stamp"
fi
# The source folders under fixed names for the build.
for p in "${packages[@]}"; do
  found=$(find "$dir/src" -maxdepth 1 -mindepth 1 -type d -name "$p-*" | sort | tail -1)
  [ -n "$found" ] || { echo "web_sources: no source folder for $p" >&2; exit 1; }
  ln -sfn "$found" "$dir/$p"
done
if [ ! -f "$dir/sqlite3/bld/sqlite3.c" ]; then
  mkdir -p "$dir/sqlite3/bld"
  (cd "$dir/sqlite3/bld" && ../configure --quiet > /dev/null && make -s sqlite3.c > /dev/null)
fi
# The header-only libraries the game uses, from the system's packages, in a folder of their
# own: the whole of /usr/include would shadow Emscripten's C library.
mkdir -p "$dir/include"
for h in nlohmann glm CLI spdlog fmt tiny_gltf.h stb json.hpp; do
  for root in /usr/include /usr/include/stb; do
    [ -e "$root/$h" ] && ln -sfn "$root/$h" "$dir/include/$h" && break
  done
done
echo "web sources ready in $dir"
