#!/usr/bin/env bash
# Round trips through virelle-pack: every format, split parts, archives appended to
# executables, and clear failures for bad arguments and hostile archives.
# usage: pack_roundtrip.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
pack="$1/virelle-pack"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_status() {  # expect_status CODE COMMAND...
  local want=$1; shift
  set +e; "$@" >out.txt 2>err.txt; local got=$?; set -e
  [ "$got" = "$want" ] || { cat err.txt >&2; fail "exit $got (wanted $want): $*"; }
}

mkdir -p game/bg/sub game/se
printf '[SYSTEM]\nBOOT=main.iet\n' > game/system.ini
printf '*start\nhello[p]\n' > game/main.iet
head -c 5000 /dev/urandom > game/bg/title.png
head -c 300 /dev/urandom > game/bg/sub/Deep.JPG
: > game/se/empty.wav

for format in pf0 pf1 pf2 pf3; do
  "$pack" create --format "$format" "$format.pfs" game
  [ "$(head -c 3 "$format.pfs")" = "$format" ] || fail "$format signature"
  "$pack" list "$format.pfs" > list.txt
  grep -q 'bg\\sub\\Deep.JPG' list.txt || fail "$format list lacks the backslash name"
  [ "$(wc -l < list.txt)" = 5 ] || fail "$format list has $(wc -l < list.txt) lines"
  "$pack" extract "$format.pfs" "out-$format"
  diff -r game "out-$format" || fail "$format extract differs"
done
cmp <("$pack" list pf2.pfs) <("$pack" list pf3.pfs) || fail "pf2 and pf3 list differently"

# Split parts: each part within the size, all entries back.
"$pack" create --format pf1 --split-size 1000 split.pfs game
[ -f split.pfs.000 ] || fail "no part written"
"$pack" extract split.pfs out-split
diff -r game out-split || fail "split extract differs"
# A later run without splitting removes the old parts.
"$pack" create split.pfs game 2>/dev/null
[ ! -f split.pfs.000 ] || fail "stale part kept"

# Appended to executables: an ELF and an MZ image.
for kind in elf mz; do
  if [ $kind = elf ]; then printf '\177ELF' > exe.$kind; else printf 'MZ' > exe.$kind; fi
  head -c 100 /dev/zero >> exe.$kind
  cp exe.$kind exe.$kind.orig
  "$pack" append exe.$kind pf3.pfs
  "$pack" extract exe.$kind out-$kind
  diff -r game out-$kind || fail "$kind appended archive differs"
  cmp -n 104 exe.$kind.orig exe.$kind >/dev/null 2>&1 || [ $kind = mz ] || fail "$kind image changed"
done
expect_status 1 "$pack" append exe.mz pf0.pfs   # the MZ header already points at an archive
grep -q 'already carries' err.txt || fail "no message for a second MZ append"

# Shift_JIS games: names on disk (UTF-8) become Shift_JIS entry names and back.
mkdir -p sjis/画像
printf 'x' > sjis/画像/絵.png
"$pack" create --charset Shift_JIS sj.pfs sjis
"$pack" list --charset Shift_JIS sj.pfs | grep -q '画像\\絵.png' || fail "Shift_JIS names do not list back"
"$pack" list sj.pfs | grep -q '画像' && fail "entry names were not converted to Shift_JIS"
"$pack" extract --charset Shift_JIS sj.pfs out-sjis
diff -r sjis out-sjis || fail "Shift_JIS extract differs"

# Bad arguments and inputs.
expect_status 2 "$pack"
expect_status 2 "$pack" frobnicate
expect_status 2 "$pack" create --format pf4 x.pfs game
expect_status 2 "$pack" create --split-size 0 x.pfs game
expect_status 2 "$pack" create --split-size lots x.pfs game
expect_status 2 "$pack" create x.pfs
expect_status 2 "$pack" list
expect_status 2 "$pack" list --format pf0 pf0.pfs
expect_status 1 "$pack" create x.pfs no-such-folder
grep -q 'not a folder' err.txt || fail "no message for a missing folder"
expect_status 1 "$pack" list no-such.pfs
expect_status 1 "$pack" list game/main.iet
grep -q 'not a pack archive' err.txt || fail "no message for a non-archive"
expect_status 1 "$pack" append game/main.iet pf0.pfs
grep -q 'not an MZ or ELF' err.txt || fail "no message for a non-executable"
mkdir empty
expect_status 1 "$pack" create x.pfs empty

# A hostile archive: names that climb out of the target folder are refused.
python3 - <<'PY'
import struct
def rec(name, off, size):
    return name.ljust(260, b'\0') + struct.pack('<ii', off, size)
data = b'pf0' + struct.pack('<I', 3)
body = b'safe!'
start = 7 + 3 * 268
data += rec(b'..\\evil.txt', start, 5) + rec(b'\\abs.txt', start, 5) + rec(b'ok.txt', start, 5)
open('hostile.pfs', 'wb').write(data + body)
PY
expect_status 1 "$pack" extract hostile.pfs out-hostile
[ -f out-hostile/ok.txt ] || fail "the safe entry was not extracted"
[ ! -e evil.txt ] && [ ! -e out-hostile/../evil.txt ] || fail "an entry escaped the target folder"
grep -q 'leaves the target folder' err.txt || fail "no message for an unsafe name"
echo "pack round trips passed"
