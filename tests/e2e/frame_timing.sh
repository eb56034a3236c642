#!/usr/bin/env bash
# Scripted headless runs end click waits and timed waits at the predicted frames.
# Frame k has the time 1000 + floor(k x 17066 / 1024) ms. A click on frame 30 ends
# the click wait in frame 30 (time 1499), so a 1000 ms wait started there has the
# deadline 2499 and ends in the first frame whose time is later: frame 91 (2516).
set -u
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/game"
printf '[WINDOW]\r\nWIDTH=160\r\nHEIGHT=120\r\n' > "$tmp/game/system.ini"
printf '*start\r\n[debugprint data="before"]\r\n@\r\n[debugprint data="clicked"]\r\n[wait time="1000"]\r\n[debugprint data="waited"]\r\n[stop]\r\n' > "$tmp/game/main.iet"
printf '30 click left 10 10\n' > "$tmp/input.txt"
fail=0
run() {  # run FRAMES -> prints the log
  (cd "$tmp" && "$build/virelle" "$tmp/game" -headless -log 1 -frames "$1" -input "$tmp/input.txt" 2>&1)
}
expect() {  # expect FRAMES WORD present|absent
  if run "$1" | grep -q "$2"; then got=present; else got=absent; fi
  if [ "$got" = "$3" ]; then echo "ok   after $1 frames \"$2\" is $3"; else echo "FAIL after $1 frames \"$2\" is $got, expected $3"; fail=1; fi
}
expect 30 clicked absent
expect 31 clicked present
expect 91 waited absent
expect 92 waited present
exit $fail
