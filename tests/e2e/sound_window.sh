#!/usr/bin/env bash
# A windowed run under Xvfb with SDL's "disk" audio driver: the device path plays
# the same samples as the headless mixer (a tone appears whole and unscaled in the
# device's output stream).
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
if ! command -v xvfb-run >/dev/null 2>&1; then echo "xvfb-run is missing (scripts/setup installs it)"; exit 1; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/game"
printf '[WINDOW]\nWIDTH=64\nHEIGHT=48\n' > "$tmp/game/system.ini"
printf '[seplay id="t" file="tone.wav"]\n[stop]\n' > "$tmp/game/main.iet"
printf '60 close\n' > "$tmp/input.txt"
python3 - "$src/tests/sound" "$tmp/game/tone.wav" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from soundfix import sine, write_wave
write_wave(sys.argv[2], sine(441, 0.5, 10000))
PY
cd "$tmp"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/device.raw" timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" \
  "$build/virelle" "$tmp/game" -fsr -input "$tmp/input.txt" > "$tmp/out" 2> "$tmp/err"
status=$?
[ "$status" = 0 ] || { echo "FAIL exit status $status"; cat "$tmp/err"; exit 1; }
python3 - "$src/tests/sound" "$tmp/device.raw" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[1])
from soundfix import sine
raw = open(sys.argv[2], "rb").read()
got = struct.unpack("<%dh" % (len(raw) // 2), raw[: len(raw) // 2 * 2])
tone = [s for f in sine(441, 0.5, 10000) for s in f]
start = next((i for i, s in enumerate(got) if s != 0), None)
# The tone begins with a zero sample: the first non-zero sample is its second frame.
if start is None or start < 2 or list(got[start - 2:start - 2 + len(tone)]) != tone:
    print("FAIL the device did not play the tone sample for sample (first sound at %s of %d)" % (start, len(got)))
    sys.exit(1)
print("ok   the SDL device path plays the mixer's samples")
PY
