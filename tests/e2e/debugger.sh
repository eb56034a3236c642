#!/usr/bin/env bash
# virelle-debugger attached to headless games: it shows exactly the lines the
# engine logs (a line longer than its block too), stays up while games come and
# go, filters by level, replaces the objects of a debugger that was killed, and
# removes its objects when it ends. Uses the engine's fixed channel name.
set -u
build=$(cd "$1" && pwd)
virelle="$build/virelle"
debugger="$build/virelle-debugger"
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -INT $pid 2>/dev/null; rm -rf "$tmp"' EXIT
fail=0
say() {
  echo "$1"
  if [ "${1#FAIL}" != "$1" ]; then fail=1; fi
  return 0
}
map=/dev/shm/Virelle_Debug_map
sems="/dev/shm/sem.Virelle_Debug_server /dev/shm/sem.Virelle_Debug_client"

make_game() {  # make_game DIR MODE
  mkdir -p "$1"
  printf '[SYSTEM]\nCHARSET=UTF-8\n' > "$1/system.ini"
  long=$(printf 'x%.0s' $(seq 1 700))
  cat > "$1/main.iet" <<EOF
[debug mode=$2 level=3]
[var name=n data=1]
[debugprint data="日本語 \$n"]
[nomacro]
[wait time=40]
[debugprint data="$long"]
[call label=sub]
[wait time=40]
[exit]
*sub
[debugprint level=1 data=inside]
[return]
EOF
}

start_debugger() {  # start_debugger ARGS...: runs it in the background, waits for its objects
  "$debugger" "$@" > "$tmp/shown.txt" 2> "$tmp/debugger-err.txt" &
  pid=$!
  for _ in $(seq 1 100); do [ -e $map ] && return 0; sleep 0.05; done
  say "FAIL the debugger made no shared block"; cat "$tmp/debugger-err.txt"
}

stop_debugger() {
  kill -INT $pid
  wait $pid
  local status=$?
  pid=
  [ $status = 0 ] || say "FAIL the debugger ended with status $status after Ctrl+C"
}

make_game "$tmp/console" 1
make_game "$tmp/channel" 2
"$virelle" "$tmp/console" -headless > "$tmp/console.txt" 2> "$tmp/err.txt" || say "FAIL the console game failed"
[ -s "$tmp/console.txt" ] || say "FAIL the console game logged nothing"

# A debugger killed outright leaves its objects behind; the next one replaces them.
"$debugger" > /dev/null 2>&1 &
pid=$!
for _ in $(seq 1 100); do [ -e $map ] && break; sleep 0.05; done
kill -KILL $pid; wait $pid 2>/dev/null; pid=
[ -e $map ] || say "FAIL (setup) a killed debugger's block should remain"

start_debugger --size 256 --output "$tmp/copy.txt"
for run in 1 2; do
  "$virelle" "$tmp/channel" -headless > "$tmp/out.txt" 2> "$tmp/err.txt" || say "FAIL game run $run failed"
  [ -s "$tmp/out.txt" ] && say "FAIL log mode 2 printed on standard output"
done
stop_debugger
cat "$tmp/console.txt" "$tmp/console.txt" > "$tmp/expected.txt"
if diff -u "$tmp/expected.txt" "$tmp/shown.txt"; then say "ok   the debugger shows the engine's log of two runs"
else say "FAIL the debugger's lines differ from the engine's log"; fi
cmp -s "$tmp/expected.txt" "$tmp/copy.txt" && say "ok   --output appends the same lines" || say "FAIL --output differs"
grep -q $'\x1b' "$tmp/shown.txt" && say "FAIL colours written to a pipe"
for f in $map $sems; do [ -e "$f" ] && say "FAIL $f left behind after Ctrl+C"; done

# --level 1 keeps errors and debugprint output; --grep narrows further.
start_debugger --level 1
"$virelle" "$tmp/channel" -headless > /dev/null 2>&1
stop_debugger
grep -e 'debugprint [^=]*$' -e '\[nomacro\]' "$tmp/console.txt" > "$tmp/level1.txt"
diff -u "$tmp/level1.txt" "$tmp/shown.txt" && say "ok   --level 1" || say "FAIL --level 1 shows other lines"
start_debugger --grep 'inside$'
"$virelle" "$tmp/channel" -headless > /dev/null 2>&1
stop_debugger
[ "$(cat "$tmp/shown.txt")" = "  main.iet(11): debugprint inside" ] && say "ok   --grep" || { say "FAIL --grep"; cat "$tmp/shown.txt"; }
exit $fail
