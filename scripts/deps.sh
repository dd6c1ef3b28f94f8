#!/usr/bin/env bash
# Installs the Debian packages that a goal needs: `play` (build and play the game), `test` (also
# the tests and benchmarks), `fuzz` (also clang and libFuzzer) or `package` (also what makes and
# checks the Debian package) or `record` (also the Ogg Vorbis encoder that makes the sound
# recordings in docs/) or `web` (also Emscripten, Chromium and what builds the sources of the
# browser build's libraries) or `art` (Blender, which `make art` runs to remake the models). As root it runs apt-get; as
# another user it prints the exact command and stops.
set -eu
goal=${1:-play}
play=(
  g++ cmake ninja-build pkg-config make
  libglm-dev librecast-dev libsqlite3-dev nlohmann-json3-dev libcurl4-openssl-dev
  libsdl2-dev libgl-dev libimgui-dev libstb-dev fonts-dejavu-core
  libcli11-dev libspdlog-dev libtinygltf-dev
)
test=(libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev xvfb xauth python3)
fuzz=(clang-14 libfuzzer-14-dev)
package=(dpkg-dev file desktop-file-utils appstream)
record=(vorbis-tools)
web=(emscripten chromium tcl8.6 dpkg-dev xz-utils)
art=(blender python3-numpy)
case "$goal" in
  play) packages=("${play[@]}") ;;
  test) packages=("${play[@]}" "${test[@]}") ;;
  fuzz) packages=("${play[@]}" "${fuzz[@]}") ;;
  package) packages=("${play[@]}" "${package[@]}") ;;
  record) packages=("${play[@]}" "${test[@]}" "${record[@]}") ;;
  web) packages=("${play[@]}" "${web[@]}") ;;
  art) packages=("${art[@]}") ;;
  *) echo "usage: $0 play|test|fuzz|package|record|web|art" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
cmd="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages. Run as root:"
  echo "  apt-get update && $cmd"
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
$cmd
