#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; then the
# time of each phase, and (scripts/times.sh) of each library.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
bash scripts/setup.sh
setup=$((SECONDS - start))
bash scripts/build.sh
build=$((SECONDS - start - setup))
jobs=$(nproc 2>/dev/null || echo 2)
# The console output stays in build/ctest.log for scripts/times.sh.
status=0
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600 2>&1 | tee ctest.log) || status=$?
tests=$((SECONDS - start - setup - build))
bash scripts/times.sh || true
printf 'set-up %d s, build %d s, tests %d s (elapsed, %s cores)\n' "$setup" "$build" "$tests" "$jobs"
exit "$status"
