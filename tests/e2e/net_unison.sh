#!/usr/bin/env bash
# unison against tools/unison-server: upload, equal times, download, a refused
# password and a server that is not there; passwords stay out of the log.
set -u
. "$2/tests/e2e/net/common.sh" "$1" "$2"

server="$src/tools/unison-server/unison-server.py"
python3 "$server" --add-user "$tmp/users" alice 's3cret&pw'
mkdir -p "$tmp/root/game/alice" "$tmp/game/save"
printf 'from the server' > "$tmp/root/game/alice/down.dat"
echo $(( $(date +%s) + 100000 )) > "$tmp/root/game/alice/down.dat.time"
printf 'local save data' > "$tmp/game/save/up.dat"
start_server port "$tmp/port" python3 "$server" --port 0 --root "$tmp/root" --users "$tmp/users" --port-file "$tmp/port" --quiet
closed=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

game="$tmp/game"
printf '[SYSTEM]\nCHARSET=UTF-8\nSAVEPATH=save\n[WINDOW]\nWIDTH=64\nHEIGHT=48\n' > "$game/system.ini"
b="http://127.0.0.1:$port/sync"
cat > "$game/main.iet" <<IET
[var name="s.result" data="before"]
[unison file="up.dat" server="$b" appname="game" id="alice" pass="s3cret&pw"]
[debugprint data="\$s.result"]
[unison file="up.dat" server="$b" appname="game" id="alice" pass="s3cret&pw"]
[debugprint data="\$s.result"]
[unison file="down.dat" server="$b" appname="game" id="alice" pass="s3cret&pw"]
[debugprint data="\$s.result"]
[unison file="up.dat" server="$b" appname="game" id="alice" pass="wrong"]
[debugprint data="\$s.result"]
[unison file="up.dat" server="$b" appname="game" id="alice" pass="s3cret&pw" server="http://127.0.0.1:$closed/"]
[debugprint data="\$s.result"]
IET
(cd "$tmp" && "$virelle" "$game" -headless -log 3 > "$tmp/log.txt" 2> "$tmp/err.txt") || { echo "FAIL exit status"; cat "$tmp/err.txt"; fail=1; }
grep -o 'debugprint .*' "$tmp/log.txt" | grep -v '^debugprint data=' |
  sed -E 's/^debugprint サーバ(への接続に失敗しました|との通信中に問題が発生しました)$/debugprint NO SERVER/' > "$tmp/got.txt"
cat > "$tmp/want.txt" <<'WANT'
debugprint before
debugprint before
debugprint before
debugprint authentication failed
debugprint NO SERVER
WANT
if diff -u "$tmp/want.txt" "$tmp/got.txt"; then echo "ok   s.result after each transfer"; else echo "FAIL s.result"; fail=1; fi
if cmp -s "$tmp/root/game/alice/up.dat" "$game/save/up.dat"; then echo "ok   uploaded"; else echo "FAIL upload"; fail=1; fi
if cmp -s "$tmp/root/game/alice/down.dat" "$game/save/down.dat"; then echo "ok   downloaded into the save folder"; else echo "FAIL download"; fail=1; fi
[ "$(cat "$tmp/root/game/alice/up.dat.time")" = "$(stat -c %Y "$game/save/up.dat")" ] && echo "ok   upload time" || { echo "FAIL upload time"; fail=1; }
expect_line "$tmp/log.txt" '[unison] authentication failed'
expect_line "$tmp/log.txt" 'pass="****"'
reject_line "$tmp/log.txt" 's3cret'
reject_line "$tmp/log.txt" 'wrong'
exit $fail
