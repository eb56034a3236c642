#!/usr/bin/env bash
# A windowed run under a virtual X server: the window opens at the configured size,
# a scripted screenshot is taken, and the close button ends the run cleanly.
set -u
build=$(cd "$1" && pwd)
virelle="$build/virelle"
if ! command -v xvfb-run >/dev/null 2>&1; then echo "xvfb-run is missing (scripts/setup installs it)"; exit 1; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/game"
printf '[WINDOW]\r\nWIDTH=320\r\nHEIGHT=200\r\n' > "$tmp/game/system.ini"
printf '*start\r\n[stop]\r\n' > "$tmp/game/main.iet"
printf '5 shot window.png\n10 close\n' > "$tmp/input.txt"
cd "$tmp"
# SDL's video start-up leaks inside system libraries it loads and unloads again
# (D-Bus), which LeakSanitizer cannot attribute; headless runs keep leak checks on.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
SDL_AUDIODRIVER=dummy timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" \
  "$virelle" "$tmp/game" -input "$tmp/input.txt" > "$tmp/out" 2> "$tmp/err"
status=$?
fail=0
[ "$status" = 0 ] || { echo "FAIL exit status $status"; cat "$tmp/err"; fail=1; }
if [ -f window.png ]; then
  size=$(identify -format '%wx%h' window.png 2>/dev/null)
  [ "$size" = "320x200" ] || { echo "FAIL screenshot size $size, expected 320x200"; fail=1; }
else
  echo "FAIL no screenshot"; fail=1
fi
[ -f "$tmp/game/saveg.dat" ] || { echo "FAIL the closing save did not write saveg.dat"; fail=1; }
[ $fail = 0 ] && echo "ok   windowed run under Xvfb"
exit $fail
