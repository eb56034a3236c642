#!/usr/bin/env bash
# The layered scene of tests/games/layer_scene (image layers, a translucent window,
# a position and a rotation tween, a cross-fade and a rule transition) drawn in a
# window with OpenGL matches the software back end's screenshots: every channel
# within 8 levels, except a few edge pixels where linear filtering differs (at most
# 1% of the screen). Windowed runs follow the wall clock, so a slower back end
# reaches a tween's frames at other times (and a loaded machine makes frames late):
# only a frame well after every tween and transition has ended is compared.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
virelle="$build/virelle"
if ! command -v xvfb-run >/dev/null 2>&1; then echo "xvfb-run is missing (scripts/setup installs it)"; exit 1; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
echo "390 shot end.png" > "$tmp/input.txt"
run() {  # run NAME [switches...]
  local name=$1; shift
  mkdir -p "$tmp/$name" && cp -r "$src/tests/games/layer_scene/game" "$tmp/$name/game"
  (cd "$tmp/$name" && SDL_AUDIODRIVER=dummy ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0 \
    timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" \
    "$virelle" "$tmp/$name/game" -frames 400 -input "$tmp/input.txt" "$@" > out.txt 2> err.txt)
  local status=$?
  [ "$status" = 0 ] || { echo "FAIL $name: exit status $status"; cat "$tmp/$name/err.txt"; fail=1; }
}
run gl
grep -q "software renderer" "$tmp/gl/err.txt" && { echo "FAIL gl: fell back to software"; cat "$tmp/gl/err.txt"; fail=1; }
run soft -fsr
for shot in end; do
  a="$tmp/gl/$shot.png" b="$tmp/soft/$shot.png"
  if [ ! -f "$a" ] || [ ! -f "$b" ]; then echo "FAIL $shot: missing screenshot"; fail=1; continue; fi
  pixels=$(identify -format '%[fx:w*h]' "$b")
  off=$(compare -metric AE -fuzz 3.2% "$a" "$b" null: 2>&1)
  if [ "$off" -le $((pixels / 100)) ] 2>/dev/null; then
    echo "ok   $shot: $off of $pixels pixels beyond 8 levels"
  else
    echo "FAIL $shot: $off of $pixels pixels differ beyond 8 levels"; fail=1
  fi
done
exit $fail
