#!/usr/bin/env bash
# The OpenGL back end's unit tests under a virtual X server with Mesa: every scene drawn
# with GL is compared with the software back end's picture of it (see
# tests/unit/graphics/gl/test_gl_renderer.cpp for the tolerances). None may be skipped.
set -u
build=$(cd "$1" && pwd)
tests="$build/tests/virelle_tests"
if ! command -v xvfb-run >/dev/null 2>&1; then echo "xvfb-run is missing (scripts/setup installs it)"; exit 1; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Mesa and the X libraries keep allocations to the end of the process.
ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0 LIBGL_ALWAYS_SOFTWARE=1 \
  timeout 100 xvfb-run -a -s "-screen 0 1024x768x24" \
  "$tests" --gtest_filter='*GlTest*:*GlMatchesSoftware*:GlSelection*' > "$tmp/out" 2>&1
status=$?
if [ "$status" != 0 ]; then echo "FAIL status $status"; cat "$tmp/out"; exit 1; fi
if grep -q '\[  SKIPPED \]' "$tmp/out"; then echo "FAIL tests were skipped (no GL under Xvfb?)"; cat "$tmp/out"; exit 1; fi
passed=$(grep -c '^\[       OK \]' "$tmp/out")
echo "ok   $passed GL tests under Xvfb"
