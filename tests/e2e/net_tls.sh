#!/usr/bin/env bash
# https requests: a test-only CA made here with the openssl command signs the
# servers' certificates; SSL_CERT_FILE hands it to the engine. The chain, the
# host name (an IP address here) and redirects between http and https are checked.
set -u
. "$2/tests/e2e/net/common.sh" "$1" "$2"

cd "$tmp"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }
key ca.key
openssl req -x509 -new -key ca.key -out ca.pem -days 2 -subj "/CN=Virelle test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null
sign() {  # sign NAME SUBJECT_ALT_NAME
  key "$1.key"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=test server" 2>/dev/null
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$2" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$1.pem" -days 2 \
    -extfile "$1.ext" 2>/dev/null
}
sign good IP:127.0.0.1
sign wrongname DNS:other.test
[ -s good.pem ] && [ -s wrongname.pem ] || { echo "FAIL openssl could not make the test certificates"; exit 1; }

server="$src/tests/e2e/net/testserver.py"
start_server tls "$tmp/p1" python3 "$server" --port-file "$tmp/p1" --tls good.pem good.key
start_server bad "$tmp/p2" python3 "$server" --port-file "$tmp/p2" --tls wrongname.pem wrongname.key
start_server plain "$tmp/p3" python3 "$server" --port-file "$tmp/p3"

mkdir -p game
printf '[SYSTEM]\nCHARSET=UTF-8\n[WINDOW]\nWIDTH=64\nHEIGHT=48\n' > game/system.ini
cat > game/main.iet <<IET
[httpget url="https://127.0.0.1:$tls/hello" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.c"]
[debugprint data="\$t.d"]
[httpget url="http://127.0.0.1:$plain/tohttps?p=$tls" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.d"]
[httppost url="https://127.0.0.1:$tls/form" key0="k" value0="v" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.d"]
[httpget url="https://127.0.0.1:$bad/hello" varname_code="t.c" varname_data="t.d"]
[debugprint data="\$t.c"]
[debugprint data="\$t.d"]
IET

run() {  # run OUT [ENV...]
  local out=$1; shift
  env "$@" "$virelle" "$tmp/game" -headless -log 1 > "$out" 2> "$out.err"
  local status=$?
  [ "$status" = 0 ] || { echo "FAIL exit status $status"; cat "$out.err"; fail=1; }
  grep -o 'debugprint .*' "$out" | sed -E 's/\(640,-?[0-9]+\)/(640,N)/' > "$out.got"
}
run trusted.txt SSL_CERT_FILE="$tmp/ca.pem"
cat > want.txt <<'WANT'
debugprint 200
debugprint hello from server
debugprint hello from server
debugprint type=application/x-www-form-urlencoded;body=k=v
WANT
# The wrong name fails in the handshake, which the request's start (-1) or a later flush (-2) runs.
tail -n 2 trusted.txt.got | sed -E 's/^debugprint -[12]$/debugprint CODE/; s/^debugprint .*\(640,N\)$/debugprint MESSAGE(640,N)/' > wrongname.got
printf 'debugprint CODE\ndebugprint MESSAGE(640,N)\n' > wrongname.want
head -n 4 trusted.txt.got > trusted.head
if diff -u want.txt trusted.head && diff -u wrongname.want wrongname.got; then echo "ok   https with the test CA"; else echo "FAIL https with the test CA"; fail=1; fi
expect_line trusted.txt "[httpget] certificate verify failed"

# Without the test CA nothing verifies.
run untrusted.txt SSL_CERT_FILE="$tmp/wrongname.pem"
if [ "$(grep -c '(640,N)' untrusted.txt.got)" = 4 ]; then echo "ok   unknown CA refused"; else echo "FAIL unknown CA"; cat untrusted.txt.got; fail=1; fi
exit $fail
