#!/usr/bin/env bash
# Windowed runs under a virtual X server with Mesa: the OpenGL back end is chosen by
# default and its screenshot matches the software back end's (-fsr); without a usable
# OpenGL the run falls back to software with a message and still works.
set -u
build=$(cd "$1" && pwd)
virelle="$build/virelle"
if ! command -v xvfb-run >/dev/null 2>&1; then echo "xvfb-run is missing (scripts/setup installs it)"; exit 1; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/game"
printf '[WINDOW]\r\nWIDTH=320\r\nHEIGHT=200\r\n' > "$tmp/game/system.ini"
printf '*start\r\n[stop]\r\n' > "$tmp/game/main.iet"
fail=0

run() {  # run NAME [switches...]: a windowed run that shoots NAME.png on frame 5
  local name=$1; shift
  printf '5 shot %s.png\n10 close\n' "$name" > "$tmp/$name.txt"
  (cd "$tmp" && SDL_AUDIODRIVER=dummy ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0 \
    timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" \
    "$virelle" "$tmp/game" -input "$tmp/$name.txt" "$@" > "$tmp/$name.out" 2> "$tmp/$name.err")
  local status=$?
  [ "$status" = 0 ] || { echo "FAIL $name: exit status $status"; cat "$tmp/$name.err"; fail=1; }
  [ -f "$tmp/$name.png" ] || { echo "FAIL $name: no screenshot"; fail=1; }
}

run gl
grep -q "software renderer" "$tmp/gl.err" && { echo "FAIL gl: fell back to software"; cat "$tmp/gl.err"; fail=1; }
run soft -fsr
if [ -f "$tmp/gl.png" ] && [ -f "$tmp/soft.png" ]; then
  size=$(identify -format '%wx%h' "$tmp/gl.png" 2>/dev/null)
  [ "$size" = "320x200" ] || { echo "FAIL gl screenshot size $size, expected 320x200"; fail=1; }
  diff=$(compare -metric AE "$tmp/gl.png" "$tmp/soft.png" null: 2>&1)
  [ "$diff" = 0 ] || { echo "FAIL the GL and software screenshots differ in $diff pixels"; fail=1; }
fi

# No usable OpenGL library: the window opens without GL and software draws.
SDL_OPENGL_LIBRARY=/nonexistent/libGL.so.1 run nogl
grep -q "drawing with the software renderer" "$tmp/nogl.err" ||
  { echo "FAIL nogl: no fallback message"; cat "$tmp/nogl.err"; fail=1; }

# A logical screen larger than the desktop: the window is made smaller and GL scales
# the screen into it (the software back end cannot, and refuses to start).
printf '[WINDOW]\r\nWIDTH=1280\r\nHEIGHT=720\r\n' > "$tmp/game/system.ini"
run scaled
if [ -f "$tmp/scaled.png" ]; then
  size=$(identify -format '%wx%h' "$tmp/scaled.png" 2>/dev/null)
  [ "$size" = "1024x576" ] || { echo "FAIL scaled screenshot size $size, expected 1024x576"; fail=1; }
fi

[ $fail = 0 ] && echo "ok   GL chosen by default, same screenshot as software, fallback without GL, a scaled window"
exit $fail
