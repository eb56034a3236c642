#!/usr/bin/env bash
# Script rules seen through a headless run of the engine: of an attribute written
# twice the last one counts, attributes in any order reach the tag, a blank-line
# insertion runs while it is set and stops once it is cleared, a missing required
# attribute is logged at its line, and what follows an inline "@" runs after a click.
# usage: script_rules.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/game"
printf '[WINDOW]\r\nWIDTH=160\r\nHEIGHT=120\r\n' > "$tmp/game/system.ini"
printf '%s\r\n' '*start' \
  '[debugprint data="first" data="last"]' \
  '[&autoinsert target="blankline" command="[debugprint data=blank]"]' \
  '[debugprint data="a"]' \
  '' \
  '[debugprint data="b"]' \
  '[&autoinsert target="blankline"]' \
  '' \
  '[debugprint z=1 data="sorted" a=2][lyc id=1]@[debugprint data="clicked"]' \
  '[stop]' > "$tmp/game/main.iet"
printf '30 click left 10 10\n' > "$tmp/input.txt"
log=$(cd "$tmp" && "$build/virelle" "$tmp/game" -headless -log 1 -frames 60 -input "$tmp/input.txt" 2>&1)
expected=$(printf '%s\n' \
  'main.iet(2): debugprint last' \
  'main.iet(4): debugprint a' \
  'main.iet(5): debugprint blank' \
  'main.iet(6): debugprint b' \
  'main.iet(9): debugprint sorted' \
  'main.iet(9): [ERROR] タグ lyc の必須パラメータ file が見つかりません。このタグは無視されます。' \
  'main.iet(9): debugprint clicked')
got=$(printf '%s\n' "$log" | grep -E 'debugprint|ERROR')
if [ "$got" != "$expected" ]; then
  echo "FAIL: log differs"; diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got"); exit 1
fi
echo "ok"
