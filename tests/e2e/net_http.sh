#!/usr/bin/env bash
# httpget and httppost end to end: a headless game talks to a Python server on
# 127.0.0.1 and prints what reached its variables.
set -u
. "$2/tests/e2e/net/common.sh" "$1" "$2"

start_server port "$tmp/port" python3 "$src/tests/e2e/net/testserver.py" --port-file "$tmp/port"
long=$(printf 'a%.0s' $(seq 1 254))
game="$tmp/game"
mkdir -p "$game"
printf '[SYSTEM]\nCHARSET=UTF-8\n[WINDOW]\nWIDTH=64\nHEIGHT=48\n' > "$game/system.ini"
printf 'file to upload' > "$game/upload.txt"
u="http://127.0.0.1:$port"
cat > "$game/main.iet" <<IET
[lua]
local frames = 0
function tick(e)
  frames = frames + 1
  if frames == 5 then e:tag({"var", name = "s.http.cancel", data = 1}) end
end
[/lua]
[httpget url="$u/hello" varname_code="t.c" varname_data="t.d" label="got1"]
[debugprint data="not reached"]
*got1
[debugprint data="\$t.c"]
[debugprint data="\$t.d"]
[httpget url="$u/empty" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.c"]
[debugprint data="\$t.d"]
[httpget url="$u/chunked" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.d"]
[httpget url="$u/missing" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.c"]
[debugprint data="\$t.d"]
[httpget url="$u/rel/start" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.d"]
[httpget url="$u/loop" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.c"]
[debugprint data="\$t.d"]
[httpget url="http://$long/x" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.c"]
[debugprint data="\$t.d"]
[httpget url="$u/big?n=100000" filename="down\\\\got.bin" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.c"]
[debugprint data="\$t.d"]
[httpget url="$u/headers" header_key0="X-One" header_value0="1" header_key1="X-Two" varname_code="t.c" varname_data="t.h"]
[debugprint data="\$t.h"]
[httppost url="$u/form" key0="name" value0="taro" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.d"]
[httppost url="$u/form" key0="a" value0="1" key1="up" file1="upload.txt" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.d"]
[httppost url="$u/form" key0="a" value0="1" key2="b" value2="2" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.d"]
[httppost url="$u/form" key0="a" file0="absent.txt" key1="b" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.d"]
[httppost url="$u/form" key0="pass" value0="hunter2" varname_code="t.c" varname_data="t.secret"]
[httpget url="$u/reset" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.c"]
[calllua function="tick_on"]
[httpget url="$u/silent?s=2" varname_code="t.late" varname_data="t.lated" label="late"]
[debugprint data="\$t.late"]
[httpget url="$u/hello" varname_code="t.other" varname_data="t.otherd"]
*late
[debugprint data="\$t.late"]
[debugprint data="\$t.other"]
[file command="delete" target="upload.txt"]
IET
# calllua needs a function that installs the frame hook.
sed -i 's/^\[\/lua\]$/function tick_on(e)\n  e:setEventHandler({onEnterFrame = "tick"})\nend\n[\/lua]/' "$game/main.iet"

(cd "$tmp" && "$virelle" "$game" -headless -log 3 > "$tmp/log.txt" 2> "$tmp/err.txt")
status=$?
[ "$status" = 0 ] || { echo "FAIL exit status $status"; cat "$tmp/err.txt"; fail=1; }
grep -o 'debugprint .*' "$tmp/log.txt" | grep -v '^debugprint data=' > "$tmp/got.txt"
cat > "$tmp/want.txt" <<WANT
debugprint 200
debugprint hello from server
debugprint 200
debugprint 
debugprint chunked body
debugprint 404
debugprint missing
debugprint hello from server
debugprint -3
debugprint サーバからの受信に失敗しました(610,0)
debugprint -1
debugprint ドメインが見つからないか、不正なURLです(111,-2)
debugprint 200
debugprint 
debugprint Host: 127.0.0.1
debugprint type=application/x-www-form-urlencoded;body=name=taro
debugprint type=multipart/form-data; boundary=BOUNDARY;part=a:-:1;part=up:upload.txt:file to upload;
debugprint type=application/x-www-form-urlencoded;body=a=1
debugprint type=application/x-www-form-urlencoded;body=
debugprint -3
debugprint 0
debugprint -3
debugprint 0
WANT
sed -i -E 's/boundary=[0-9]+/boundary=BOUNDARY/' "$tmp/got.txt"
if diff -u "$tmp/want.txt" "$tmp/got.txt"; then echo "ok   variables after each request"; else echo "FAIL variables"; fail=1; fi
python3 - "$tmp/game/down/got.bin" <<'PY' || { echo "FAIL the downloaded file"; fail=1; }
import sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if data == bytes((i * 7) % 251 for i in range(100000)) else 1)
PY
[ -e "$game/upload.txt" ] && { echo "FAIL file delete left upload.txt"; fail=1; }
expect_line "$tmp/log.txt" 'httppostタグ file0パラメータで指定されたファイルが見つかりません。'
expect_line "$tmp/log.txt" 'httppostタグ key1パラメータに対応する value1パラメータまたは file1パラメータがありません。'
expect_line "$tmp/log.txt" 'value0="****"'
reject_line "$tmp/log.txt" 'hunter2'
expect_line "$tmp/log.txt" 'X-One: 1'
reject_line "$tmp/log.txt" 'X-Two:'
exit $fail
