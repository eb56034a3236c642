#!/usr/bin/env bash
# make-media.sh VIRELLE_MJA: makes the demo's moving pictures into games/demo/movie/
# from generated pictures and a tone (nothing of it is kept in the repository):
#   opening.mkv  the full-window opening movie, with sound
#   blink_open.png, blink_shut.png  the two pictures of the blinking character
#   sparkle.mja  a looping effect with an alpha channel
# Does nothing when ffmpeg is missing or the files are newer than this script.
set -euo pipefail
mja=$1
here=$(cd "$(dirname "$0")" && pwd)
out="$here/movie"
command -v ffmpeg > /dev/null || { echo "make-media: ffmpeg is missing; the demo's movies are left out" >&2; exit 0; }
if [ -f "$out/sparkle.mja" ] && [ "$out/sparkle.mja" -nt "$0" ] && [ "$out/sparkle.mja" -nt "$mja" ]; then exit 0; fi
mkdir -p "$out"
ff() { ffmpeg -v error -y -nostdin "$@"; }

# Three seconds of a moving test pattern fading out, with a chord that fades too.
ff -f lavfi -i "testsrc2=size=640x360:rate=30:duration=3" \
   -f lavfi -i "sine=frequency=523:duration=3" -f lavfi -i "sine=frequency=659:duration=3" \
   -filter_complex "[0:v]fade=t=out:st=2.3:d=0.7[v];[1:a][2:a]amix=inputs=2,afade=t=out:st=2.3:d=0.7[a]" \
   -map "[v]" -map "[a]" -c:v mpeg4 -q:v 3 -pix_fmt yuv420p -c:a libvorbis -q:a 3 "$out/opening.mkv"

# A round face with open and shut eyes.
face="color=c=0x00000000:s=160x160,format=rgba,geq=r='255':g='214':b='170':a='255*lte(hypot(X-80,Y-80),70)'"
ff -f lavfi -i "$face" -frames:v 1 \
   -vf "drawbox=x=48:y=60:w=16:h=22:color=0x302020:t=fill,drawbox=x=96:y=60:w=16:h=22:color=0x302020:t=fill,drawbox=x=62:y=112:w=36:h=6:color=0xC04040:t=fill" \
   "$out/blink_open.png"
ff -f lavfi -i "$face" -frames:v 1 \
   -vf "drawbox=x=44:y=70:w=24:h=4:color=0x302020:t=fill,drawbox=x=92:y=70:w=24:h=4:color=0x302020:t=fill,drawbox=x=62:y=112:w=36:h=6:color=0xC04040:t=fill" \
   "$out/blink_shut.png"

# A pulsing glow: twelve frames of a soft disc whose radius breathes.
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
ff -f lavfi -i "color=c=black:s=128x128:r=12,format=rgba" -frames:v 12 \
   -vf "geq=r='255':g='230':b='140':a='255*max(0,1-hypot(X-64,Y-64)/(24+28*abs(sin(N*PI/12))))'" \
   "$frames/f%03d.png"
"$mja" make "$out/sparkle.mja" "$frames" --fps 12 --alpha --quality 85
