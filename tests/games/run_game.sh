#!/usr/bin/env bash
# run_game.sh VIRELLE TEST_DIR WORK_DIR
# Runs TEST_DIR/game headless and compares what it produced with TEST_DIR/expected:
#   args          extra command-line switches (one line), e.g. "-frames 120 -log 3"
#   input.txt     scripted input (shot lines write into WORK_DIR)
#   expected/exit       the exit status (default 0)
#   expected/log.txt    standard output (the script log), compared exactly
#   expected/*.png      screenshots, compared pixel for pixel
#   expected/files/...  files the game must have written into its folder (save data), compared byte for byte
# UPDATE_EXPECTED=1 rewrites the expected files from this run.
set -uo pipefail
virelle=$1 test=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
cp -rL "$test/game" "$work/game"
args=()
[ -f "$test/args" ] && read -r -a args < "$test/args"
input=()
[ -f "$test/input.txt" ] && input=(-input "$test/input.txt")
cd "$work"
"$virelle" "$work/game" -headless "${input[@]}" "${args[@]}" > "$work/log.txt" 2> "$work/stderr.txt"
status=$?
fail=0
expected_status=0
[ -f "$test/expected/exit" ] && expected_status=$(cat "$test/expected/exit")
if [ "${UPDATE_EXPECTED:-0}" = 1 ]; then
  mkdir -p "$test/expected"
  echo "$status" > "$test/expected/exit"
  cp "$work/log.txt" "$test/expected/log.txt"
  for png in "$work"/*.png; do [ -e "$png" ] && cp "$png" "$test/expected/"; done
  echo "expected files of $test updated"
  exit 0
fi
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"; cat "$work/stderr.txt"; fail=1
fi
if [ -f "$test/expected/log.txt" ] && ! diff -u "$test/expected/log.txt" "$work/log.txt"; then
  echo "the log differs"; fail=1
fi
for png in "$test"/expected/*.png; do
  [ -e "$png" ] || continue
  name=$(basename "$png")
  if [ ! -f "$work/$name" ]; then echo "missing screenshot $name"; fail=1; continue; fi
  diff_pixels=$(compare -metric AE "$png" "$work/$name" null: 2>&1) || true
  if [ "$diff_pixels" != "0" ]; then echo "screenshot $name differs in $diff_pixels pixels"; fail=1; fi
done
if [ -d "$test/expected/files" ]; then
  while IFS= read -r -d '' f; do
    rel=${f#"$test/expected/files/"}
    if ! cmp -s "$f" "$work/game/$rel"; then echo "file $rel differs or is missing"; fail=1; fi
  done < <(find "$test/expected/files" -type f -print0)
fi
exit $fail
