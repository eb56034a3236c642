#!/usr/bin/env bash
# A game folder holding only root.pfs (packed by virelle-pack from a folder with
# system.ini and main.iet) starts up exactly like the unpacked folder, in every format.
set -u
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/loose/sub"
printf '[SYSTEM]\r\nCHARSET=UTF-8\r\n[WINDOW]\r\nWIDTH=320\r\nHEIGHT=240\r\n' > "$tmp/loose/system.ini"
cat > "$tmp/loose/main.iet" <<'IET'
*start
[var name="t.n" data="3"]
[call file="sub/part.iet" label="entry"]
[debugprint data="$t.n"]
[wait time="100"]
IET
printf '*entry\r\n[var name="t.n" data="$t.n*2"]\r\n[return]\r\n' > "$tmp/loose/sub/part.iet"
(cd "$tmp" && "$build/virelle" "$tmp/loose" -headless -log 3 -frames 30 > loose.log 2>&1)
status=$?
fail=0
[ "$status" = 0 ] || { echo "FAIL the loose game exits $status"; cat "$tmp/loose.log"; fail=1; }
grep -q "6" "$tmp/loose.log" || { echo "FAIL the loose game did not run its call"; cat "$tmp/loose.log"; fail=1; }
for format in pf0 pf1 pf2 pf3; do
  rm -rf "$tmp/packed" && mkdir -p "$tmp/packed"
  "$build/virelle-pack" create --format "$format" "$tmp/packed/root.pfs" "$tmp/loose" > /dev/null || { echo "FAIL pack $format"; fail=1; continue; }
  (cd "$tmp" && "$build/virelle" "$tmp/packed" -headless -log 3 -frames 30 > packed.log 2>&1)
  status=$?
  [ "$status" = 0 ] || { echo "FAIL the $format game exits $status"; cat "$tmp/packed.log"; fail=1; }
  if diff -u "$tmp/loose.log" "$tmp/packed.log"; then echo "ok   $format game runs like the loose folder"; else echo "FAIL $format log differs"; fail=1; fi
done
exit $fail
