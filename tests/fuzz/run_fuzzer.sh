#!/usr/bin/env bash
# run_fuzzer.sh TARGET REGRESSIONS_DIR SEEDS_DIR CORPUS_DIR SECONDS
# Replays every kept crash input, then fuzzes from the seeds for a bounded time.
set -euo pipefail
target=$1 regress=$2 seeds=$3 corpus=$4 seconds=$5
mkdir -p "$corpus"
if [ -d "$regress" ] && [ -n "$(ls -A "$regress" 2>/dev/null)" ]; then
  "$target" -runs=0 "$regress"/*
fi
dirs=("$corpus")
[ -d "$seeds" ] && dirs+=("$seeds")
exec "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$corpus/../" "${dirs[@]}"
