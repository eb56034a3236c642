#!/usr/bin/env bash
# Moving pictures end to end: virelle-mja (from PNG frames and from a movie), the
# engine without FFmpeg linked, full-window movies (skip modes, damaged files, the
# tree afterwards) and .mja layers, on fixtures made here with ffmpeg.
set -u
build=$(cd "$1" && pwd)
virelle="$build/virelle"
mja="$build/virelle-mja"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then echo "FAIL $1: got '$3', expected '$2'"; fail=1; else echo "ok   $1"; fi
}
# The colour of a pixel of a screenshot as three bits: "100" is red, "000" black.
px() {
  convert "$1" -format "%[fx:p{$2,$3}.r>0.5?1:0]%[fx:p{$2,$3}.g>0.5?1:0]%[fx:p{$2,$3}.b>0.5?1:0]" info: 2>/dev/null
}
command -v ffmpeg > /dev/null || { echo "FAIL ffmpeg is not installed (scripts/setup)"; exit 1; }

check "the engine does not link FFmpeg" "" "$(ldd "$virelle" | grep -o 'libav[a-z]*' | sort -u | tr '\n' ' ')"
# The module needs nothing of the engine's own symbols (it is loaded into any build).
check "the movie module stands alone" "" "$(nm -D --undefined-only "$build/libvirelle_av.so" | grep -i virelle)"

# Frames of distinct flat colours: red, green, blue.
mkdir -p "$tmp/frames" "$tmp/game"
i=0
for c in 0xFF0000 0x00FF00 0x0000FF; do
  ffmpeg -v error -f lavfi -i "color=c=$c:s=32x16" -frames:v 1 "$tmp/frames/f$(printf %03d $i).png"
  i=$((i + 1))
done
ffmpeg -v error -f lavfi -i "color=c=0x808080:s=64x48" -frames:v 1 "$tmp/game/bg.png"
ffmpeg -v error -framerate 10 -i "$tmp/frames/f%03d.png" -f lavfi -i "sine=frequency=440:duration=0.3" \
  -c:v mpeg4 -q:v 1 -pix_fmt yuv420p -c:a aac -shortest "$tmp/game/movie.mkv"
printf 'this is not a movie' > "$tmp/game/broken.mkv"

# virelle-mja
"$mja" make "$tmp/game/clip.mja" "$tmp/frames" --fps 10 --quality 90
check "mja from frames" 0 $?
check "mja info" "fps 10 flags 0 frames 3" "$("$mja" info "$tmp/game/clip.mja" | tr '\n' ' ' | sed 's/ $//')"
"$mja" make "$tmp/movie.mja" "$tmp/game/movie.mkv" --alpha
check "mja from a movie" "fps 10 flags 1 (alpha) frames 3" "$("$mja" info "$tmp/movie.mja" | tr '\n' ' ' | sed 's/ $//')"
"$mja" make "$tmp/fast.mja" "$tmp/game/movie.mkv" --fps 20
check "mja from a movie at another rate" "fps 20 flags 0 frames 6" "$("$mja" info "$tmp/fast.mja" | tr '\n' ' ' | sed 's/ $//')"
"$mja" > /dev/null 2>&1; check "mja without arguments" 2 $?
"$mja" make "$tmp/x.mja" "$tmp/frames" --quality 0 > /dev/null 2>&1; check "mja with a bad quality" 2 $?
"$mja" make "$tmp/x.mja" "$tmp/nothing" 2> "$tmp/err"; check "mja from a missing input" 1 $?
grep -q "nothing" "$tmp/err" || { echo "FAIL the error does not name the input"; fail=1; }
"$mja" info "$tmp/game/bg.png" > /dev/null 2>&1; check "mja info of another file" 1 $?
head -c 300 "$tmp/game/clip.mja" > "$tmp/cut.mja"
"$mja" info "$tmp/cut.mja" > "$tmp/out"; check "mja info of a cut file" 1 $?

printf '[WINDOW]\nWIDTH=64\nHEIGHT=48\n[SYSTEM]\nCHARSET=UTF-8\n' > "$tmp/game/system.ini"
run() {  # run SCRIPT INPUT FRAMES: the game headless, shots into $tmp
  printf '%s' "$1" > "$tmp/game/main.iet"
  printf '%s' "$2" > "$tmp/input.txt"
  (cd "$tmp" && "$virelle" "$tmp/game" -headless -log 1 -frames "$3" -input input.txt > log.txt 2> err.txt)
}

# A movie that cannot be skipped: clicks do nothing, the frames follow the frame
# clock, black bars above and below, and the tree is back once it ends.
run '[lyc id="bg" file="bg" left="32" top="24"]
[flip]
[video file="movie.mkv" skip="0"]
[lyc id="bg" file="bg" left="32" top="24" alpha="0"]
[flip]
[stop]
' '1 shot a.png
4 click left
5 shot b.png
8 shot c.png
10 click left
14 shot d.png
22 shot e.png
' 26
check "full-window movie frames" "100 100 010 001 000" "$(px "$tmp/a.png" 32 24) $(px "$tmp/b.png" 32 24) $(px "$tmp/c.png" 32 24) $(px "$tmp/d.png" 32 24) $(px "$tmp/a.png" 32 2)"
check "the tree after the movie" "111" "$(px "$tmp/e.png" 32 24)"
check "no errors" "" "$(cat "$tmp/log.txt")"

# A click skips a movie with the default skip mode; a damaged movie is reported and
# does not wait; a looping .mja layer plays in the tree.
run '[lyc id="bg" file="bg" left="32" top="24"]
[flip]
[video file="movie.mkv"]
[video file="broken.mkv"]
[video id="fx" file="clip" loop="1"]
[lyprop id="fx" left="32" top="24"]
[flip]
[stop]
' '2 shot a.png
3 click left
4 shot b.png
12 shot c.png
' 40
check "a click skips the movie" "100 111" "$(px "$tmp/a.png" 32 24) $(px "$tmp/b.png" 2 2)"
check "the .mja layer plays" "100 010" "$(px "$tmp/b.png" 32 24) $(px "$tmp/c.png" 32 24)"
grep -q '^main.iet(4): \[video file="broken.mkv"\] 動画を再生できません: ' "$tmp/log.txt" ||
  { echo "FAIL the damaged movie is not reported"; cat "$tmp/log.txt"; fail=1; }

# Movies packed into the game's archive play as well as loose ones.
mkdir -p "$tmp/media" "$tmp/packed"
cp "$tmp/game/movie.mkv" "$tmp/game/clip.mja" "$tmp/media/"
"$build/virelle-pack" create "$tmp/packed/root.pfs" "$tmp/media" > /dev/null
cp "$tmp/game/system.ini" "$tmp/packed/"
printf '[video file="movie.mkv" skip="0"]\n[video id="fx" file="clip"]\n[lyprop id="fx" left="32" top="24"]\n[flip]\n[stop]\n' > "$tmp/packed/main.iet"
printf '8 shot pa.png\n40 shot pb.png\n' > "$tmp/input.txt"
(cd "$tmp" && "$virelle" "$tmp/packed" -headless -log 1 -frames 42 -input input.txt > log.txt 2>&1)
check "movies from the archive" "010 001" "$(px "$tmp/pa.png" 32 24) $(px "$tmp/pb.png" 32 24)"

# The sound track plays through the mixer: headless, it is in -audio-out, as long as
# the movie (0.3 s) and no longer.
printf '[video file="movie.mkv" skip="0"]\n[stop]\n' > "$tmp/game/main.iet"
(cd "$tmp" && "$virelle" "$tmp/game" -headless -frames 40 -audio-out sound.wav > /dev/null 2>&1)
check "the sound track" "loud loud quiet" "$(python3 - "$tmp/sound.wav" <<'PY'
import struct, sys, wave
w = wave.open(sys.argv[1])
rate, channels = w.getframerate(), w.getnchannels()
data = struct.unpack('<%dh' % (w.getnframes() * channels), w.readframes(w.getnframes()))
def peak(a, b):
    part = data[int(a * rate) * channels:int(b * rate) * channels]
    return max((abs(x) for x in part), default=0)
print(' '.join('loud' if peak(a, b) > 1000 else 'quiet' for a, b in ((0.02, 0.1), (0.2, 0.28), (0.4, 0.6))))
PY
)"

# Without the FFmpeg module a movie only ends its wait, with a clear line.
mkdir -p "$tmp/alone"
cp "$virelle" "$tmp/alone/virelle"
printf '[video file="movie.mkv"]\n[stop]\n' > "$tmp/game/main.iet"
"$tmp/alone/virelle" "$tmp/game" -headless -log 1 -frames 5 > "$tmp/log.txt" 2>&1
check "a missing module ends the wait" 0 $?
grep -q 'libvirelle_av.so' "$tmp/log.txt" || { echo "FAIL the missing module is not named"; cat "$tmp/log.txt"; fail=1; }
exit $fail
