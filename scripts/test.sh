#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; then the
# time of each phase, and (scripts/times.sh) of each library.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
bash scripts/setup.sh
setup=$((SECONDS - start))
# The benchmarks are not part of the suite: they are built on demand
# (scripts/build.sh -DZK_BUILD_BENCH=ON). The suite's build carries no debug
# information: no test reads it, and it is about a third of the time of every
# compile and link.
bash scripts/build.sh -DZK_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
build=$((SECONDS - start - setup))
jobs=$(nproc 2>/dev/null || echo 2)
# Twice as many tests as cores at once: the walks on a display, the stories
# and the program starts spend most of their time waiting for windows and
# for other processes, and the kill tests share a core between the writer
# and the checks; no test needs a core to itself (each display, port and
# folder is a test's own).
tests_at_once=$((2 * jobs))
# A clean clone has no times of an earlier run: ctest then starts the tests
# in their order, and a long one started late makes the end of the run wait
# for it. scripts/test-costs.txt (as ctest keeps them: name, runs, seconds)
# holds the longest tests' times, so that they start first.
mkdir -p build/Testing/Temporary
if [ ! -s build/Testing/Temporary/CTestCostData.txt ]; then
  cp scripts/test-costs.txt build/Testing/Temporary/CTestCostData.txt
fi
# The console output stays in build/ctest.log for scripts/times.sh.
status=0
# The tests run without syncs to disk (eatmydata): a kill leaves the page
# cache to the next reader, so every check of a killed write sees what it
# would see with them; only a power loss could tell the difference, and no
# test makes one. On a virtual machine's disk the syncs are most of the
# suite's time.
nosync=()
if command -v eatmydata >/dev/null 2>&1; then nosync=(eatmydata); fi
# Every process of the run (the walks on a display and the programs they
# start too) gets testsupport's zk_icu_lookup: the engine's search for the
# ICU libraries is then free of system time (platform/firebird/IcuLookup.c).
preload=$PWD/build/testsupport/libzk_icu_lookup.so
if [ -f "$preload" ]; then export LD_PRELOAD="${LD_PRELOAD:+$LD_PRELOAD:}$preload"; fi
(cd build && "${nosync[@]}" ctest --output-on-failure -j "$tests_at_once" --timeout 600 2>&1 | tee ctest.log) || status=$?
tests=$((SECONDS - start - setup - build))
bash scripts/times.sh || true
printf 'set-up %d s, build %d s, tests %d s (elapsed, %s cores, %s tests at once)\n' "$setup" "$build" "$tests" "$jobs" "$tests_at_once"
exit "$status"
