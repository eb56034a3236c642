#!/usr/bin/env bash
# virelle-lint on fixture games: a clean game reports nothing, a game with known
# mistakes reports exactly those, Shift_JIS output reaches the terminal as UTF-8,
# scripts inside pack archives are checked, and bad arguments exit with 2.
# usage: lint_games.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
lint="$1/virelle-lint"
pack="$1/virelle-pack"
src="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
run() {  # run WANT_STATUS ARGS...: output in $work/out.txt
  local want=$1; shift
  set +e; "$lint" "$@" > "$work/out.txt" 2> "$work/err.txt"; local got=$?; set -e
  [ "$got" = "$want" ] || { cat "$work/out.txt" "$work/err.txt" >&2; fail "exit $got (wanted $want): $*"; }
}

run 0 "$src/tests/lint/clean"
[ ! -s "$work/out.txt" ] || fail "clean game reported: $(cat "$work/out.txt")"

run 1 "$src/tests/lint/mistakes"
diff -u "$src/tests/lint/mistakes.expected" "$work/out.txt" || fail "mistakes differ"

# Only the named files: sub.iet is clean, main.iet alone still has all its findings.
run 0 "$src/tests/lint/mistakes" sub
run 1 "$src/tests/lint/mistakes" main.iet
diff -u "$src/tests/lint/mistakes.expected" "$work/out.txt" || fail "named file differs"

# The same game packed into root.pfs: scripts found and read from the archive.
cp -r "$src/tests/lint/mistakes" "$work/packed"
mkdir "$work/packsrc"
mv "$work/packed/main.iet" "$work/packed/sub.iet" "$work/packsrc/"
"$pack" create --format pf2 "$work/packed/root.pfs" "$work/packsrc" > /dev/null
run 1 "$work/packed"
diff -u "$src/tests/lint/mistakes.expected" "$work/out.txt" || fail "packed game differs"

# A Shift_JIS game: messages and names are converted to UTF-8 for the terminal; a tag
# name whose trail byte is a backslash stays whole.
mkdir "$work/sjis"
printf '*start\n[\x95\x5c]\n[t a=]\n[jump label=\x95\x5c]\n' > "$work/sjis/main.iet"
run 1 "$work/sjis"
cat > "$work/want.txt" <<'WANT'
main.iet(2): [表] 未知のタグ、または未定義のマクロです。
main.iet(3): 不正なタグです。
main.iet(4): [jump file="" label="表"] 指定された場所は見つかりません。
WANT
diff -u "$work/want.txt" "$work/out.txt" || fail "Shift_JIS game differs"

# Bad arguments.
run 2
run 2 "$work/does-not-exist"
run 2 "$src/tests/lint/clean" nosuchfile

# The demo game, when the tree has one, must be clean.
if [ -d "$src/games/demo" ]; then
  run 0 "$src/games/demo"
fi
echo "lint games: ok"
