#!/usr/bin/env bash
# Log mode 3: the game listens on 127.0.0.1 only, at DEBUGPORT of [SYSTEM], and
# echoes what a connection sends; a port it cannot listen on is reported once.
# All traffic goes to the loopback address.
set -u
build=$(cd "$1" && pwd)
virelle="$build/virelle"
tmp=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$tmp"' EXIT
fail=0
say() {
  echo "$1"
  if [ "${1#FAIL}" != "$1" ]; then fail=1; fi
  return 0
}

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$tmp/game"
printf '[SYSTEM]\nCHARSET=UTF-8\nDEBUGPORT=%s\n' "$port" > "$tmp/game/system.ini"
printf '[debug mode=3]\n[debugprint data=unseen]\n[stop]\n' > "$tmp/game/main.iet"
"$virelle" "$tmp/game" -headless -frames 100000000 > "$tmp/out.txt" 2> "$tmp/err.txt" &
pid=$!

python3 - "$port" > "$tmp/echo.txt" 2>&1 <<'EOF'
import socket, sys, time
port = int(sys.argv[1])
for _ in range(200):
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        break
    except OSError:
        time.sleep(0.05)
else:
    print("no connection"); sys.exit(1)
data = b"ping \x00\xff" * 1000
s.sendall(data)
got = b""
while len(got) < len(data):
    chunk = s.recv(65536)
    if not chunk:
        break
    got += chunk
print("echo ok" if got == data else "echo differs: %d bytes" % len(got))
EOF
grep -q '^echo ok$' "$tmp/echo.txt" && say "ok   the endpoint echoes on 127.0.0.1" || { say "FAIL echo"; cat "$tmp/echo.txt"; }

# The listening socket's local address in /proc/net/tcp: 0100007F is 127.0.0.1; 0A is LISTEN.
hexport=$(printf '%04X' "$port")
listen=$(awk -v p=":$hexport" '$4 == "0A" && substr($2, length($2) - 4) == p { print $2 }' /proc/net/tcp /proc/net/tcp6)
[ "$listen" = "0100007F:$hexport" ] && say "ok   bound to the loopback address only" || say "FAIL listening as '$listen'"

# A second game on the same port cannot listen: one report, and the game goes on.
printf '[debug mode=3]\n[wait time=500]\n[exit]\n' > "$tmp/game/main.iet"
"$virelle" "$tmp/game" -headless > "$tmp/out2.txt" 2> "$tmp/err2.txt"
[ $? = 0 ] || say "FAIL the second game did not end normally"
n=$(grep -c "$port" "$tmp/err2.txt")
[ "$n" = 1 ] && say "ok   a port in use is reported once" || { say "FAIL reported $n times"; cat "$tmp/err2.txt"; }
[ -s "$tmp/out.txt" ] && say "FAIL log mode 3 printed log lines"
kill $pid; wait $pid 2>/dev/null; pid=
exit $fail
