#!/usr/bin/env bash
# The process entry: start-up errors, exit statuses and the game folder argument.
set -u
build=$(cd "$1" && pwd)
virelle="$build/virelle"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
check() {  # check NAME EXPECTED_STATUS ACTUAL_STATUS
  if [ "$2" != "$3" ]; then echo "FAIL $1: status $3, expected $2"; fail=1; else echo "ok   $1"; fi
}

mkdir -p "$tmp/empty" "$tmp/game"
"$virelle" "$tmp/empty" -headless > "$tmp/out" 2> "$tmp/err"
check "folder without a boot script" 1 $?
grep -q "起動エラー" "$tmp/err" || { echo "FAIL the start-up error is not printed"; fail=1; }

printf '[WINDOW]\r\nWIDTH=320\r\nHEIGHT=240\r\n' > "$tmp/game/system.ini"
printf 'hello\r\n' > "$tmp/game/main.iet"
"$virelle" "$tmp/game" -headless -frames 3 > "$tmp/out" 2> "$tmp/err"
check "folder with system.ini and main.iet" 0 $?

printf '0 jump\n' > "$tmp/bad.txt"
(cd "$tmp" && "$virelle" "$tmp/game" -headless -input bad.txt > out 2> err)
check "malformed input file" 2 $?
grep -q "^bad.txt:1: " "$tmp/err" || { echo "FAIL the input error names FILE:LINE"; cat "$tmp/err"; fail=1; }

# A screen saver asked for a preview ends at once, before any window exists.
mkdir -p "$tmp/saver"
printf '[WINDOW]\nSCREEN_SAVER=1\nSCREEN_SAVER_TITLE=My saver\n' > "$tmp/saver/system.ini"
"$virelle" "$tmp/saver" -headless -p 1234 > "$tmp/out" 2> "$tmp/err"
check "screen saver preview" 0 $?
"$virelle" "$tmp/saver" -headless > "$tmp/out" 2> "$tmp/err"
check "screen saver configuration request" 0 $?
grep -q "My saver" "$tmp/err" || { echo "FAIL the screen-saver title is not shown"; fail=1; }
exit $fail
