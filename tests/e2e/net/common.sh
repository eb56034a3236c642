# Helpers for the network tests, sourced with the build and source folders:
# sets build, src, virelle and a temporary folder tmp (removed at exit, with every
# server started); start a Python server on 127.0.0.1 and wait for its port.
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
virelle="$build/virelle"
tmp=$(mktemp -d)
trap 'stop_servers; rm -rf "$tmp"' EXIT
# start_server PORTVAR PORTFILE COMMAND...  (the server is stopped when the test exits)
server_pids=()
stop_servers() { for p in "${server_pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; }
start_server() {
  local var=$1 file=$2; shift 2
  rm -f "$file"
  "$@" &
  server_pids+=($!)
  for _ in $(seq 1 200); do
    [ -s "$file" ] && break
    sleep 0.05
  done
  [ -s "$file" ] || { echo "FAIL the server did not start: $*"; exit 1; }
  printf -v "$var" '%s' "$(cat "$file")"
}
fail=0
expect_line() {  # expect_line LOG TEXT: the log holds TEXT as a whole line's end
  if grep -qF -- "$2" "$1"; then echo "ok   $2"; else echo "FAIL missing: $2"; fail=1; fi
}
reject_line() {
  if grep -qF -- "$2" "$1"; then echo "FAIL unexpected: $2"; fail=1; else echo "ok   no $2"; fi
}
