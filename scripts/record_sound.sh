#!/usr/bin/env bash
# Records the three minutes the sound test measures (the first level as it
# starts, a base in full production, the main menu) and encodes them as Ogg
# Vorbis into docs/. The game itself needs no encoder; only this script does.
# BUILD: the build tree with test_sound (default build/release).
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh record
build=${BUILD:-build/release}
[ -x "$build/test_sound" ] || { echo "no $build/test_sound: run make build first" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
OREBASE_SOUND_RECORDINGS="$tmp" "$build/test_sound" --gtest_filter='PlaySound.ThreeMinutes*'
for minute in level_1_start full_production main_menu; do
  oggenc --quiet --quality 5 --title "Orebase: $minute" --output "docs/$minute.ogg" "$tmp/$minute.wav"
  echo "wrote docs/$minute.ogg"
done
