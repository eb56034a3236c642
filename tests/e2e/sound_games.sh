#!/usr/bin/env bash
# Headless games with -audio-out compared sample for sample with what the fixtures
# and the mixer's arithmetic give (tests/sound/sound_games.py); -audio-out needs -headless.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
fail=0
python3 "$src/tests/sound/sound_games.py" "$build/virelle" || fail=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/game"
printf '[stop]\n' > "$tmp/game/main.iet"
(cd "$tmp" && "$build/virelle" "$tmp/game" -audio-out "$tmp/x.wav" >/dev/null 2>&1)
status=$?
if [ "$status" = 2 ] && [ ! -e "$tmp/x.wav" ]; then echo "ok   -audio-out without -headless exits 2"
else echo "FAIL -audio-out without -headless exits $status"; fail=1; fi
exit $fail
