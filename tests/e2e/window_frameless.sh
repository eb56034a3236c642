#!/usr/bin/env bash
# A frameless window has no sizing border: even with RESIZABLE set, its minimum and
# maximum size hints both equal the client size, so the window manager cannot resize it.
set -u
build=$(cd "$1" && pwd)
virelle="$build/virelle"
for tool in xvfb-run xprop xwininfo; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is missing (scripts/setup installs it)"; exit 1; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/game"
printf '[WINDOW]\r\nWIDTH=320\r\nHEIGHT=200\r\nFRAMELESS=1\r\nRESIZABLE=1\r\n' > "$tmp/game/system.ini"
printf '*start\r\n[caption data="frameless-probe"]\r\n[stop]\r\n' > "$tmp/game/main.iet"
cat > "$tmp/probe.sh" <<'PROBE'
#!/usr/bin/env bash
"$1" "$2" -fsr -frames 600 > "$3/out" 2> "$3/err" &
pid=$!
id=""
for _ in $(seq 1 100); do
  id=$(xwininfo -root -tree 2>/dev/null | awk '/"frameless-probe"/ {print $1; exit}')
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] && xprop -id "$id" WM_NORMAL_HINTS > "$3/hints"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit 0
PROBE
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
SDL_AUDIODRIVER=dummy timeout 60 xvfb-run -a -s "-screen 0 1024x768x24" bash "$tmp/probe.sh" "$virelle" "$tmp/game" "$tmp"
fail=0
if [ ! -s "$tmp/hints" ]; then
  echo "FAIL the window was not found"; cat "$tmp/err" 2>/dev/null; fail=1
else
  grep -q "minimum size: 320 by 200" "$tmp/hints" || { echo "FAIL minimum size hint"; cat "$tmp/hints"; fail=1; }
  grep -q "maximum size: 320 by 200" "$tmp/hints" || { echo "FAIL maximum size hint"; cat "$tmp/hints"; fail=1; }
fi
[ $fail = 0 ] && echo "ok   frameless window has a locked size"
exit $fail
